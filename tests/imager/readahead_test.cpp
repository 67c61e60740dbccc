// The read-ahead queue of the copy engine: blocks reach the consumer in the
// order they were read, the stream ends after its end block, a failed read
// is handed over at the block where it happened (and nothing is read after
// it), and a stop ends a reader that is waiting for room or still reading.
#include "imager/readahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace HARBIX_TEST_FILE {

namespace {

// Reads blocks 0 .. `blocks - 1` (each holding its index), then the end;
// with `failAt` the read of that block fails instead.
struct CountingSource {
  ULONGLONG blocks = 0;
  ULONGLONG failAt = ~0ULL;
  std::atomic<ULONGLONG> reads{0};

  ReadAhead::ReadBlock Reader() {
    return [this](ReadAheadBlock* block) {
      ++reads;
      block->start = block->index * 8;
      if (block->index == failAt) {
        block->ok = false;
        block->errorCode = 23;
        block->errorText = "Data error (cyclic redundancy check).";
        return;
      }
      if (block->index >= blocks) {
        block->end = true;
        return;
      }
      block->count = 8;
      block->data.assign(8, static_cast<BYTE>(block->index));
      block->produced = 8;
    };
  }
};

TEST(ReadAhead, HandsOverEveryBlockInOrderThenTheEnd) {
  struct Case {
    ULONGLONG blocks;
    size_t depth;
  };
  for (const Case& c : {Case{0, 4}, Case{1, 4}, Case{3, 1}, Case{50, 4}, Case{50, 2}}) {
    SCOPED_TRACE(testing::Message() << c.blocks << " blocks, depth " << c.depth);
    CountingSource source;
    source.blocks = c.blocks;
    ReadAhead reader(c.depth, source.Reader());
    for (ULONGLONG i = 0; i < c.blocks; ++i) {
      ReadAheadBlock block = reader.Next();
      ASSERT_TRUE(block.ok);
      ASSERT_FALSE(block.end);
      EXPECT_EQ(block.index, i);
      EXPECT_EQ(block.start, i * 8);
      ASSERT_EQ(block.data.size(), 8u);
      EXPECT_EQ(block.data[0], static_cast<BYTE>(i));
      reader.Recycle(std::move(block.data));
    }
    ReadAheadBlock end = reader.Next();
    EXPECT_TRUE(end.end);
    EXPECT_TRUE(end.ok);
    // Past the end nothing more is read, and asking again still gives the end.
    EXPECT_TRUE(reader.Next().end);
    reader.Stop();
    EXPECT_EQ(source.reads.load(), c.blocks + 1);
  }
}

TEST(ReadAhead, HandsOverAFailedReadAtTheBlockWhereItHappened) {
  for (ULONGLONG failAt : {0ULL, 1ULL, 7ULL}) {
    SCOPED_TRACE(failAt);
    CountingSource source;
    source.blocks = 20;
    source.failAt = failAt;
    ReadAhead reader(4, source.Reader());
    for (ULONGLONG i = 0; i < failAt; ++i) {
      ReadAheadBlock block = reader.Next();
      ASSERT_TRUE(block.ok) << i;
      EXPECT_EQ(block.index, i);
    }
    ReadAheadBlock failed = reader.Next();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.index, failAt);
    EXPECT_EQ(failed.start, failAt * 8);
    EXPECT_EQ(failed.errorCode, 23u);
    EXPECT_EQ(failed.errorText, "Data error (cyclic redundancy check).");
    // Nothing is read after the failure.
    ReadAheadBlock after = reader.Next();
    EXPECT_TRUE(after.end);
    reader.Stop();
    EXPECT_EQ(source.reads.load(), failAt + 1);
  }
}

TEST(ReadAhead, ReadsNoMoreThanItsDepthAhead) {
  CountingSource source;
  source.blocks = 100;
  std::mutex mutex;
  std::condition_variable changed;
  ReadAhead reader(3, [&](ReadAheadBlock* block) {
    source.Reader()(block);
    std::lock_guard<std::mutex> lock(mutex);
    changed.notify_all();
  });
  ReadAheadBlock first = reader.Next();
  EXPECT_EQ(first.index, 0u);
  // With block 0 taken, three wait and a fourth may be in hand: never more.
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return source.reads.load() >= 4; });
  }
  reader.Stop();
  EXPECT_LE(source.reads.load(), 5u);
}

TEST(ReadAhead, StopEndsAReaderWaitingForRoomAndOneStillReading) {
  // Waiting for room: a full queue and a consumer that stops.
  {
    CountingSource source;
    source.blocks = 1000;
    ReadAhead reader(2, source.Reader());
    EXPECT_EQ(reader.Next().index, 0u);
    reader.Stop();
    EXPECT_TRUE(reader.Next().end);
    EXPECT_LT(source.reads.load(), 1000u);
  }
  // Still reading: the read in hand is finished, then the thread ends and the
  // consumer gets the end, not the block read meanwhile.
  {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, release = false;
    ReadAhead reader(4, [&](ReadAheadBlock* block) {
      std::unique_lock<std::mutex> lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      block->count = 1;
      block->data.assign(1, 0);
    });
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return entered; });
    }
    std::thread stopper([&] { reader.Stop(); });
    {
      std::lock_guard<std::mutex> lock(mutex);
      release = true;
    }
    changed.notify_all();
    stopper.join();
    EXPECT_TRUE(reader.Next().end);
  }
  // Dropped without Stop: the destructor ends the reader.
  {
    CountingSource source;
    source.blocks = 1000;
    ReadAhead reader(2, source.Reader());
    EXPECT_EQ(reader.Next().index, 0u);
  }
}

TEST(ReadAhead, ReusesTheBuffersHandedBack) {
  std::vector<const BYTE*> given;
  std::mutex mutex;
  ULONGLONG count = 0;
  ReadAhead reader(1, [&](ReadAheadBlock* block) {
    if (block->index >= 6) {
      block->end = true;
      return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (block->data.empty()) ++count;
    block->data.resize(4096);
    given.push_back(block->data.data());
  });
  for (;;) {
    ReadAheadBlock block = reader.Next();
    if (block.end) break;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data.data()) % 4096, 0u);
    reader.Recycle(std::move(block.data));
  }
  reader.Stop();
  // Depth 1: at most the block in the queue, the one in hand and the one
  // being read ever needed a buffer of their own.
  EXPECT_LE(count, 3u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
