// gzip image files (RFC 1952) over file descriptors, with zlib's raw deflate
// and inflate underneath. Counts and digests the bytes on both sides of the
// compression. The copy engine derives from it.
#pragma once

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "imager/backgrounddigest.h"
#include "imager/md5digest.h"
#include "imager/paralleldeflate.h"
#include "platform/wintypes.h"

// The descriptor value of a file that is not open.
constexpr int IMAGER_INVALID_HANDLE = -1;

// The fixed text of a zlib return code.
std::string ZLibErrorText(int code);

// Reads a gzip file whole (every member, with the checks of
// GzipWrapper::Read) without keeping the data: its inflated size, or false
// with the reason.
bool MeasureGzipFile(const std::string& path, ULONGLONG* inflatedSize, std::string* errorText);

class GzipWrapper {
 public:
  static constexpr size_t kBufferSize = 16384;
  // Operating-system byte of the header this stream writes and accepts.
  static constexpr BYTE kOsCode = 0x0B;

  GzipWrapper();
  virtual ~GzipWrapper();
  GzipWrapper(const GzipWrapper&) = delete;
  GzipWrapper& operator=(const GzipWrapper&) = delete;

  BOOL Init();
  // Starts reading and checks the 10-byte header.
  BOOL OpenRead(int fd);
  // Fills `buffer` with up to `count` inflated bytes. The file may hold
  // several members one after the other (as concatenated gzip files do, and
  // as gzip reads them): each member's trailer is checked and the next
  // member's data follows on. A file that ends inside a member, a member
  // whose CRC-32 or length differ, or bytes after the last member that do
  // not start another one fail, with the reason in the error text; after a
  // failure every further read fails. A short or empty result with TRUE
  // comes only once the whole file has been read (ReadEnded).
  BOOL Read(int fd, void* buffer, DWORD count, DWORD* produced);
  // Starts writing and writes the header.
  BOOL OpenWrite(int fd);
  BOOL Write(int fd, const void* buffer, DWORD count, DWORD* consumed);
  // Ends the compressed data.
  BOOL Flush(int fd);
  // Ends the stream (writing: flush and trailer) and finishes the four
  // digests. Closing a stream that is not open does nothing.
  BOOL Close(int fd);
  // Frees the buffers and clears the error text.
  void Release();

  // True once every member and trailer has been read, to the end of the file.
  bool ReadEnded() const { return m_streamEnded; }
  // The number of members met so far while reading.
  unsigned Members() const { return m_members; }

  // The inflated bytes and the compressor's input are digested here unless
  // the owner digests the same bytes itself and hands its digest over
  // (unfinished) before the stream is closed. Kept across Init.
  void DigestInflatedBytes(bool on) { m_digestInflated = on; }
  void DigestCompressorInput(bool on) { m_digestCompressorInput = on; }
  void AdoptInflatedDigest(const md5digest_t& digest) { m_inflatedDigest = digest; }
  void AdoptCompressorInputDigest(const md5digest_t& digest) { m_compressorInputDigest = digest; }
  // Writing compresses on this many threads (0, the default: one per core).
  // Kept across Init.
  void CompressOnThreads(unsigned threads) { m_compressThreads = threads; }
  // From now on the compressed bytes read are digested on a thread of their own.
  void DigestCompressedInputOnThread();

  ULONGLONG CompressedBytesRead() const { return m_compressedRead; }
  ULONGLONG InflatedBytes() const { return m_inflatedBytes; }
  ULONGLONG CompressorInputBytes() const { return m_compressorInput; }
  ULONGLONG CompressedBytesWritten() const { return m_compressedWritten; }
  // Of the compressor's input, the bytes whose compressed form is in the file.
  ULONGLONG CompressorInputWrittenOut() const { return m_deflater ? m_deflater->InputWrittenOut() : m_compressorInput; }
  const md5digest_t& CompressedReadDigest() const { return m_compressedReadDigest; }
  const md5digest_t& InflatedDigest() const { return m_inflatedDigest; }
  const md5digest_t& CompressorInputDigest() const { return m_compressorInputDigest; }
  const md5digest_t& CompressedWrittenDigest() const { return m_compressedWrittenDigest; }
  const std::string& GzipErrorText() const { return m_gzipError; }

 protected:
  int m_mode = 0;  // 1 reading, 0 writing
  ULONGLONG m_compressedRead = 0;
  ULONGLONG m_inflatedBytes = 0;
  md5digest_t m_compressedReadDigest;
  md5digest_t m_inflatedDigest;
  ULONGLONG m_compressorInput = 0;
  ULONGLONG m_compressedWritten = 0;
  md5digest_t m_compressorInputDigest;
  md5digest_t m_compressedWrittenDigest;
  uLong m_crc = 0;  // reading: of the current member
  bool m_endOfInput = false;
  bool m_digestInflated = true;
  bool m_digestCompressorInput = true;
  unsigned m_compressThreads = 0;

 private:
  void EndStream();
  bool CheckHeader(const BYTE header[10]);
  bool FillInput(int fd);
  // Copies up to `count` bytes of the file (buffered input first).
  bool TakeInput(int fd, BYTE* out, size_t count, size_t* got);
  // Counts and digests inflated bytes.
  void TakeOutput(const Bytef* data, size_t length);
  bool WriteOut(int fd, const BYTE* data, size_t length);
  bool CheckTrailer(int fd);
  // After a member's trailer: the end of the file, or the next member's header.
  bool NextMember(int fd);
  void FinishDigests();

  z_stream m_stream{};
  bool m_streamActive = false;
  bool m_streamEnded = false;
  bool m_readFailed = false;
  ULONGLONG m_memberBytes = 0;  // inflated bytes of the current member
  unsigned m_members = 0;
  std::vector<BYTE> m_in;
  std::vector<BYTE> m_out;
  std::string m_gzipError;
  std::unique_ptr<BackgroundDigest> m_compressedReadDigester;
  // Writing: the compressor, on one thread per core; the file it writes to.
  std::unique_ptr<ParallelDeflate> m_deflater;
  std::unique_ptr<BackgroundDigest> m_compressedWrittenDigester;
  int m_writeFd = IMAGER_INVALID_HANDLE;
};
