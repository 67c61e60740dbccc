// The imagers' copy engine: copies raw sectors from a source to a
// destination, each an image file (raw or gzip) or a whole drive, keeps the
// read, write and check control sums and reports through four callbacks.
// One engine serves one operation on that operation's worker thread.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "imager/diskdevices.h"
#include "imager/gzipwrapper.h"
#include "imager/md5digest.h"
#include "imager/readahead.h"

struct DiskProgress {
  int percent = 0;
  DWORD startTick = 0;
  DWORD elapsed = 0;
  DWORD perPercent = 0;
  DWORD estimatedTotal = 0;
  std::string timeText;  // local time of the last update, "%H:%M:%S"
};

struct ControlSum {
  ULONGLONG bytes = 0;
  md5digest_t digest;
};

using StatusStartCallback = int (*)(void* userData, const std::string& text);
using ProgressCallback = void (*)(void* userData, const std::string& text, DiskProgress* progress);
using StatusEndCallback = void (*)(void* userData, const std::string& text);
using LogCallback = void (*)(void* userData, int level, const std::string& text);

// Engine log levels given to the log callback.
enum : int { DISK_LOG_ERROR = 2, DISK_LOG_STEP = 5, DISK_LOG_DETAIL = 6, DISK_LOG_TRACE = 7 };

class CDiskEngine : public GzipWrapper {
 public:
  static constexpr ULONGLONG kChunkSectors = 1024;
  // The drive copy reads, writes and reads back in blocks of this size,
  // each a whole number of chunks; blocks of the source read ahead of the
  // writing, and blocks waiting for the writer.
  static constexpr ULONGLONG kIoBlockBytes = 4ULL << 20;
  static constexpr size_t kReadAheadBlocks = 3;
  static constexpr size_t kWriterDepth = 2;
  // At most this much written data waits in the page cache for the device;
  // the writing progress counts only what the device has taken.
  static constexpr ULONGLONG kDefaultFlushWindow = 16ULL << 20;

  // `devices` (not owned) gives the drives; none: the process's drives.
  CDiskEngine(StatusStartCallback statusStart, ProgressCallback progress, StatusEndCallback statusEnd, LogCallback log,
              void* userData, IDiskDevices* devices = nullptr);
  ~CDiskEngine() override;

  // Copies `source` onto `destination`. A text of fewer than 3 characters is
  // a drive (all digits: physical drive number; else its first character is
  // a drive letter); longer texts are image file paths. True: done,
  // cancelled (`cancel` set) or reinsert needed (`reinsert` set); false:
  // failed, with the error text set.
  bool CreateDisk(const std::string& destination, DWORD destinationIndex, BOOL destinationGzip,
                  const std::string& source, BOOL sourceGzip, BOOL eject, std::atomic<bool>* cancel, bool* reinsert);
  // Reads the whole source and takes its MD5; `summary` gets the totals.
  bool CheckDisk(const std::string& source, std::string* summary, std::atomic<bool>* cancel);
  // Finishes the gzip streams and closes every handle; FALSE when finishing
  // a gzip file or closing the destination failed. Closing twice does nothing.
  BOOL CloseHandles();
  int EjectDrive(char letter);

  const std::string& ErrorText() const { return m_errorText; }
  const std::string& LastSystemErrorText() const { return m_lastSystemErrorText; }
  const ControlSum& ReadControlSum() const { return m_readSum; }
  const ControlSum& WriteControlSum() const { return m_writeSum; }
  const ControlSum& CheckControlSum() const { return m_checkSum; }

  static bool IsAllDigits(const std::string& text);

  // The bound on written data not yet on the device (bytes, at least one chunk).
  void SetFlushWindow(ULONGLONG bytes) { m_flushWindow = bytes; }
  ULONGLONG FlushWindow() const { return m_flushWindow; }

 protected:
  // Starts writing [offset, offset + length) of `fd` out to the device, or
  // with `wait` returns only once that range is there. False with the last
  // error set when the data could not be written.
  virtual bool FlushRange(int fd, ULONGLONG offset, ULONGLONG length, bool wait);

 private:
  // Written ranges on their way to the device, oldest first, each with how
  // far the copy had come once it is there.
  struct Reached {
    ULONGLONG sectors = 0;  // sectors written
    ULONGLONG taken = 0;    // bytes taken from the source file
  };
  struct WriteBehind {
    struct Range {
      ULONGLONG offset;
      ULONGLONG length;
      Reached reached;
    };
    std::deque<Range> pending;
    ULONGLONG pendingBytes = 0;
    ULONGLONG queuedEnd = 0;  // end of the last range queued
    Reached flushed;          // on the device
  };
  // Queues a written range and waits for the oldest ones while more than the
  // flush window is pending.
  bool QueueFlush(WriteBehind* behind, ULONGLONG offset, ULONGLONG length, const Reached& reached);
  bool WaitOldest(WriteBehind* behind);
  // Sees every pending range onto the device, reporting before each wait,
  // then syncs a plain destination; false with the system's error set.
  bool FinishWrites(WriteBehind* behind, const std::function<void()>& report);

  struct Side {
    bool isDrive = false;
    bool byNumber = false;
    DWORD number = 0;
    char letter = 0;
    std::string path;
  };
  static Side ParseSide(const std::string& text);
  std::string DescribeSource(const Side& side, BOOL gzip) const;

  std::string DescribeDestination(const Side& side, DWORD destinationIndex, BOOL gzip) const;

  // The steps of CreateDisk, in order.
  // A drive destination's index must name physical drive 1 to 26.
  bool CheckDestinationIndex(const Side& dst, DWORD* destinationIndex);
  bool OpenSource(Side* side, ULONGLONG* requested, ULONGLONG* sectorSize);
  // Caps what is read of a drive at MaxCopySize.
  static void ApplyMaxCopySize(ULONGLONG* requested, ULONGLONG sectorSize);
  // Measures the destination drive and refuses one too small for the source
  // before it is touched, then prepares it.
  bool PrepareDestination(const Side& src, DWORD destinationIndex, const std::string& dstText, ULONGLONG* requested,
                          ULONGLONG sectorSize, char* letter, bool* reinsert);
  bool OpenDestinationDrive(const Side& dst, DWORD destinationIndex, char letter, ULONGLONG requested,
                            ULONGLONG sectorSize, ULONGLONG* available);
  bool OpenDestinationFile(const Side& dst, ULONGLONG sectorSize, ULONGLONG* available);
  // The copy: drive involved, write then read back; else file to file.
  bool WriteImage(const Side& dst, const Side& src, ULONGLONG available, ULONGLONG* requested, ULONGLONG sectorSize,
                  DiskProgress* progress, std::atomic<bool>* cancel);
  // Closes, reports success, logs the control sums, ejects.
  bool FinishCreation(const std::string& destination, const Side& dst, char letter, ULONGLONG sectorSize,
                      DWORD startTick, BOOL eject, DiskProgress* progress);
  void EjectDestination(char letter);
  bool ReportCancelled();

  // False (stopped) when the destination cannot hold `requested` sectors;
  // a gzip source is measured whole first.
  bool CheckSizes(const Side& src, ULONGLONG available, ULONGLONG* requested, ULONGLONG sectorSize);
  // `written`: the sectors written.
  bool WriteDeviceSectors(ULONGLONG sectorCount, ULONGLONG sectorSize, ULONGLONG available, DiskProgress* progress,
                          std::atomic<bool>* cancel, ULONGLONG* written);
  // Reads back what was written (not for a gzip file nor after a cancel)
  // and logs the end of the writing.
  bool VerifyWrite(ULONGLONG sectorCount, ULONGLONG sectorSize, DiskProgress* progress, std::atomic<bool>* cancel);
  bool CopyFileSectors(ULONGLONG sectorCount, ULONGLONG sectorSize, DiskProgress* progress, std::atomic<bool>* cancel);
  bool ReadDeviceSectors(ULONGLONG sectorCount, ULONGLONG sectorSize, DiskProgress* progress,
                         std::atomic<bool>* cancel);
  // The read itself, without callbacks (safe on a reader thread).
  bool ReadSectorBytes(int fd, bool gzipSource, ULONGLONG start, ULONGLONG count, ULONGLONG sectorSize, ControlSum* sum,
                       BYTE* buffer, size_t* produced, DWORD* errorCode, std::string* errorText);
  bool ReadWholeSectors(int fd, int directFd, ULONGLONG sectorCount, ULONGLONG sectorSize, ControlSum* sum,
                        const char* phase, DiskProgress* progress, std::atomic<bool>* cancel);
  bool VerifyDestination(ULONGLONG sectorCount, ULONGLONG sectorSize, DiskProgress* progress,
                         std::atomic<bool>* cancel);
  void UpdateProgress(DiskProgress* progress, const char* phase, int percent, int* lastPercent,
                      std::string* timingText);
  void LogControlSums(bool gzipDestination);
  // Fails the call: error text "message -- (why)", where why is `reason`
  // when given (a gzip image's own fault), else the last error's text.
  bool StopOnError(const std::string& message, const std::string& reason = std::string());
  void SetSystemError();
  void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  ControlSum m_readSum;
  ControlSum m_writeSum;
  ControlSum m_checkSum;
  StatusStartCallback m_statusStart;
  ProgressCallback m_progress;
  StatusEndCallback m_statusEnd;
  LogCallback m_log;
  void* m_userData;
  IDiskDevices* m_devices;
  int m_sourceVolume = IMAGER_INVALID_HANDLE;
  int m_source = IMAGER_INVALID_HANDLE;
  int m_destinationVolume = IMAGER_INVALID_HANDLE;
  int m_destination = IMAGER_INVALID_HANDLE;
  BOOL m_sourceGzip = FALSE;
  BOOL m_destinationGzip = FALSE;
  bool m_destinationIsDrive = false;
  ULONGLONG m_sourceFileBytes = 0;  // size of a source image file as stored
  ULONGLONG m_sectorsCopied = 0;
  ULONGLONG m_flushWindow = kDefaultFlushWindow;
  std::string m_errorText;
  std::string m_lastSystemErrorText;
  std::vector<BYTE, PageAlignedAllocator<BYTE>> m_chunk;
};
