// gzip image files (RFC 1952) over file descriptors, with zlib's raw deflate
// and inflate underneath. Counts and digests the bytes on both sides of the
// compression. The copy engine derives from it.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "imager/md5digest.h"
#include "platform/wintypes.h"

// The descriptor value of a file that is not open.
constexpr int IMAGER_INVALID_HANDLE = -1;

// The fixed text of a zlib return code.
std::string ZLibErrorText(int code);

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
  // Fills `buffer` with up to `count` inflated bytes. At the end of the data
  // the trailer is read and checked; a file that ends before its data and
  // trailer do, or whose CRC-32 or length differ, fails.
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

  // True once the inflated data and its trailer have been read whole.
  bool ReadEnded() const { return m_streamEnded; }

  ULONGLONG CompressedBytesRead() const { return m_compressedRead; }
  ULONGLONG InflatedBytes() const { return m_inflatedBytes; }
  ULONGLONG CompressorInputBytes() const { return m_compressorInput; }
  ULONGLONG CompressedBytesWritten() const { return m_compressedWritten; }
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
  uLong m_crc = 0;
  bool m_endOfInput = false;

 private:
  void EndStream();
  bool FillInput(int fd);
  bool WriteOut(int fd, const BYTE* data, size_t length);
  bool CheckTrailer(int fd);
  void FinishDigests();

  z_stream m_stream{};
  bool m_streamActive = false;
  bool m_streamEnded = false;
  std::vector<BYTE> m_in;
  std::vector<BYTE> m_out;
  std::string m_gzipError;
};
