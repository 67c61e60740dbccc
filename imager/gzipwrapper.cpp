/*
 * Streams gzip data through a file descriptor in either direction, counting the bytes on both
 * sides of the compression and taking their MD5. Reading goes OpenRead, Read until ReadEnded, then
 * Close: FillInput loads m_in, inflate writes straight into the caller's buffer, and CheckTrailer
 * and NextMember carry the stream across member boundaries. Writing goes OpenWrite, Write, Close:
 * the data passes to the parallel compressor, whose output comes back through WriteOut. m_mode
 * holds the direction and m_streamActive tells whether zlib state is held. The digests are
 * complete only once Close has finished them.
 */
#include "imager/gzipwrapper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "commonlib/base/strformat.h"
#include "platform/winerror.h"
#include "platform/writeall.h"

namespace {

// Returns what a single read gives, which may be less than `count`, so callers that need an exact
// length loop. 0 means end of file; an interrupted call is repeated, and other failures leave
// their reason in the last error.
ssize_t ReadSome(int fd, void* buffer, size_t count) {
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  for (;;) {
    ssize_t n = ::read(fd, buffer, count);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    SetLastErrorFromErrno();
    return -1;
  }
}

// Shifting makes the byte order independent of the host: 0x12345678 is stored as 78 56 34 12, the
// order gzip trailers use.
void PutLE32(BYTE* p, uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

// Each byte is widened before its shift; a plain BYTE would promote to int, and a top byte of 0x80
// or more would then reach the sign bit.
uint32_t GetLE32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::string ZLibErrorText(int code) {
  switch (code) {
    case Z_OK: return "No Zlib error";
    case Z_STREAM_END: return "ZLib:end of stream";
    case Z_NEED_DICT: return "ZLib:dictonnary is needed";
    case Z_ERRNO: return "ZLib:Read/Write error";
    case Z_STREAM_ERROR: return "ZLib:invalid compression level";
    case Z_DATA_ERROR: return "ZLib:invalid or incomplete deflate data";
    case Z_MEM_ERROR: return "ZLib:out of memory";
    case Z_BUF_ERROR: return "ZLib:buffer error";
    case Z_VERSION_ERROR: return "ZLib:zlib version mismatch";
    default: return StrFormat("ZLib error %d", code);
  }
}

// The buffers are allocated only here. OpenRead and OpenWrite take an empty buffer as the sign
// that Release has been called and refuse to start.
GzipWrapper::GzipWrapper() : m_in(kBufferSize), m_out(kBufferSize) {}

GzipWrapper::~GzipWrapper() { EndStream(); }

// m_mode must still hold the old direction here, because it picks the zlib end call that matches
// the init call. That is why OpenRead and OpenWrite call this before they set the mode.
void GzipWrapper::EndStream() {
  // The compressor goes first, while the members that its output callback uses still exist.
  m_deflater.reset();
  if (!m_streamActive) return;
  if (m_mode == 1)
    inflateEnd(&m_stream);
  else
    deflateEnd(&m_stream);
  m_streamActive = false;
}

void GzipWrapper::Release() {
  // Swapping with a temporary gives the memory back, whereas clear() would keep the capacity.
  std::vector<BYTE>().swap(m_in);
  std::vector<BYTE>().swap(m_out);
  m_gzipError.clear();
}

// Expects m_mode to be set already, and resets the counts and digests of both directions,
// whichever one is opened.
BOOL GzipWrapper::Init() {
  EndStream();
  m_crc = crc32(0L, Z_NULL, 0);
  m_stream = z_stream{};
  m_endOfInput = false;
  m_streamEnded = false;
  m_readFailed = false;
  m_memberBytes = 0;
  // The member whose header OpenRead checks counts as the first; NextMember adds the later ones.
  m_members = 1;
  m_compressedRead = m_inflatedBytes = m_compressorInput = m_compressedWritten = 0;
  m_compressedReadDigester.reset();
  m_compressedWrittenDigester.reset();
  m_compressedReadDigest.Init();
  m_inflatedDigest.Init();
  m_compressorInputDigest.Init();
  m_compressedWrittenDigest.Init();
  int rc;
  if (m_mode == 1) {
    m_stream.next_in = m_in.data();
    m_stream.avail_in = 0;
    // Negative window bits select raw deflate without any wrapper, so zlib neither expects nor
    // checks a gzip header or trailer. CheckHeader and CheckTrailer do that work.
    rc = inflateInit2(&m_stream, -MAX_WBITS);
    if (rc != Z_OK) {
      m_gzipError = "Unable to init inflate " + ZLibErrorText(rc);
      return FALSE;
    }
  } else {
    m_stream.next_out = m_out.data();
    m_stream.avail_out = kBufferSize;
    rc = deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
      m_gzipError = "Unable to init deflate " + ZLibErrorText(rc);
      return FALSE;
    }
    // The data itself is compressed in independent blocks on every core,
    // with the same parameters, into the one member this stream writes;
    // what is written is digested on a thread of its own.
    m_compressedWrittenDigester = std::make_unique<BackgroundDigest>(m_compressedWrittenDigest);
    // The callback reads m_writeFd when it runs, not when it is made, so Write and Flush store the
    // descriptor before they call the compressor.
    m_deflater = std::make_unique<ParallelDeflate>(
        Z_DEFAULT_COMPRESSION, m_compressThreads,
        [this](const BYTE* data, size_t length) { return WriteOut(m_writeFd, data, length); });
  }
  m_streamActive = true;
  return TRUE;
}

// Bytes 4 to 8, the time and the extra flags, are not looked at. Refusing non-zero flags also
// rules out optional fields such as a file name, so compressed data starts right after these 10
// bytes. The system byte must match too: a header carrying 3 (Unix) is refused.
bool GzipWrapper::CheckHeader(const BYTE header[10]) {
  if (header[0] != 0x1F || header[1] != 0x8B) {
    m_gzipError = "Magic number doesn't match";
    return false;
  }
  if (header[2] != Z_DEFLATED) {
    m_gzipError = "Unknown compression mode";
    return false;
  }
  if (header[3] != 0) {
    m_gzipError = "Unknown flags";
    return false;
  }
  if (header[9] != kOsCode) {
    m_gzipError = "Bad OS_CODE";
    return false;
  }
  return true;
}

BOOL GzipWrapper::OpenRead(int fd) {
  EndStream();
  m_mode = 1;
  if (m_in.empty() || m_out.empty()) {
    m_gzipError = "GzipWrapper not initialized";
    return FALSE;
  }
  if (!Init()) return FALSE;
  BYTE header[10];
  size_t got = 0;
  // A read may deliver fewer bytes than asked for, so the header is gathered until it is complete
  // or the file ends.
  while (got < sizeof header) {
    ssize_t n = ReadSome(fd, header + got, sizeof header - got);
    if (n < 0) {
      m_gzipError = "Unable to read file";
      return FALSE;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // The header is counted and digested even when it is short or wrong, so the digest of the
  // compressed side starts at the file's first byte.
  m_compressedRead += got;
  m_compressedReadDigest.Update(header, got);
  if (got < sizeof header) {
    m_gzipError = "Bad file format";
    return FALSE;
  }
  return CheckHeader(header) ? TRUE : FALSE;
}

// Overwrites the whole of m_in, so it may be called only when avail_in is 0; unread input would be
// lost. End of file is a success that leaves avail_in at 0, and callers test for that.
bool GzipWrapper::FillInput(int fd) {
  ssize_t n = ReadSome(fd, m_in.data(), kBufferSize);
  if (n < 0) {
    m_gzipError = "read stream error";
    return false;
  }
  m_compressedRead += static_cast<ULONGLONG>(n);
  if (m_compressedReadDigester)
    m_compressedReadDigester->Feed(m_in.data(), static_cast<size_t>(n));
  else
    m_compressedReadDigest.Update(m_in.data(), static_cast<size_t>(n));
  m_stream.next_in = m_in.data();
  m_stream.avail_in = static_cast<uInt>(n);
  if (n == 0) m_endOfInput = true;
  return true;
}

// Reaching the end of the file is not a failure here: the result is true with `*got` below
// `count`, and the caller chooses the message. A trailer may straddle two buffers: with 3 of its 8
// bytes left, those are copied, FillInput runs, and the other 5 come from the new data.
bool GzipWrapper::TakeInput(int fd, BYTE* out, size_t count, size_t* got) {
  *got = 0;
  while (*got < count) {
    if (m_stream.avail_in == 0) {
      if (!FillInput(fd)) return false;
      if (m_stream.avail_in == 0) break;  // end of the file
    }
    size_t take = std::min<size_t>(m_stream.avail_in, count - *got);
    memcpy(out + *got, m_stream.next_in, take);
    m_stream.next_in += take;
    m_stream.avail_in -= static_cast<uInt>(take);
    *got += take;
  }
  return true;
}

void GzipWrapper::TakeOutput(const Bytef* data, size_t length) {
  // The CRC and m_memberBytes belong to the current member and restart in NextMember, while
  // m_inflatedBytes and the digest run on over the whole file.
  m_crc = crc32(m_crc, data, static_cast<uInt>(length));
  m_memberBytes += length;
  m_inflatedBytes += length;
  if (m_digestInflated) m_inflatedDigest.Update(data, length);
}

bool GzipWrapper::CheckTrailer(int fd) {
  BYTE trailer[8];
  size_t got = 0;
  if (!TakeInput(fd, trailer, sizeof trailer, &got)) return false;
  if (got < sizeof trailer) {
    m_gzipError = "Unexpected end of file (the gzip trailer is missing)";
    return false;
  }
  uint32_t storedCrc = GetLE32(trailer);
  uint32_t storedLength = GetLE32(trailer + 4);
  if (storedCrc != static_cast<uint32_t>(m_crc)) {
    m_gzipError = StrFormat("CRC error (stored %08x, computed %08x)", storedCrc, static_cast<uint32_t>(m_crc));
    return false;
  }
  // The trailer keeps the length modulo 2^32, so the count is cut to 32 bits before comparing. A
  // member of 5368709120 bytes (5 GiB) stores 1073741824.
  if (storedLength != static_cast<uint32_t>(m_memberBytes)) {
    m_gzipError =
        StrFormat("Length error (stored %u, computed %u)", storedLength, static_cast<uint32_t>(m_memberBytes));
    return false;
  }
  return true;
}

// The offset in the messages is where the next member should begin: bytes read from the file less
// those still buffered. With 32768 read and 100 left it is 32668.
bool GzipWrapper::NextMember(int fd) {
  if (m_stream.avail_in == 0 && !FillInput(fd)) return false;
  if (m_stream.avail_in == 0) {
    // The end of the file right after a trailer: the data is complete.
    inflateEnd(&m_stream);
    m_streamActive = false;
    m_streamEnded = true;
    return true;
  }
  // More bytes follow: they must start another member, as gzip reads them
  // (what concatenated gzip files are).
  const ULONGLONG offset = m_compressedRead - m_stream.avail_in;
  BYTE header[10];
  size_t got = 0;
  if (!TakeInput(fd, header, sizeof header, &got)) return false;
  // At least one byte is present, since avail_in was not 0. The second is tested only if it was
  // read, so a lone 0x1F at the end is reported as a member cut short, not as garbage.
  if (header[0] != 0x1F || (got > 1 && header[1] != 0x8B)) {
    m_gzipError = StrFormat("Trailing garbage after the compressed data (at offset %llu)",
                            static_cast<unsigned long long>(offset));
    return false;
  }
  if (got < sizeof header) {
    m_gzipError = StrFormat("Unexpected end of file (the gzip member at offset %llu is cut short)",
                            static_cast<unsigned long long>(offset));
    return false;
  }
  if (!CheckHeader(header)) {
    m_gzipError += StrFormat(" (gzip member at offset %llu)", static_cast<unsigned long long>(offset));
    return false;
  }
  // The reset keeps next_in and avail_in, so input already buffered behind the header is inflated
  // next.
  int rc = inflateReset(&m_stream);
  if (rc != Z_OK) {
    m_gzipError = ZLibErrorText(rc);
    return false;
  }
  m_crc = crc32(0L, Z_NULL, 0);
  m_memberBytes = 0;
  ++m_members;
  return true;
}

// Filling the buffer ends the call even when the trailer has not been read yet. The next call may
// then produce 0 bytes with TRUE while it checks the trailer and meets the end of the file, so
// callers should loop on ReadEnded rather than on a short count.
BOOL GzipWrapper::Read(int fd, void* buffer, DWORD count, DWORD* produced) {
  *produced = 0;
  if (m_readFailed) return FALSE;  // the reason stays in the error text
  if (m_mode == 1 && m_streamEnded) return TRUE;
  if (m_mode != 1 || !m_streamActive) {
    m_gzipError = "GzipWrapper not initialized";
    return FALSE;
  }
  m_gzipError.clear();
  m_stream.next_out = static_cast<Bytef*>(buffer);
  m_stream.avail_out = count;
  bool ok = true;
  while (ok && m_stream.avail_out > 0) {
    if (m_stream.avail_in == 0) {
      if (!FillInput(fd)) {
        ok = false;
        break;
      }
      // Inflate still wants data, so an end of file here lies inside a member; the proper end is
      // found in NextMember.
      if (m_stream.avail_in == 0) {
        m_gzipError = "Unexpected end of file (the compressed data is cut short)";
        ok = false;
        break;
      }
    }
    Bytef* before = m_stream.next_out;
    int rc = inflate(&m_stream, Z_NO_FLUSH);
    // Has to come before the trailer check, because the call that returns Z_STREAM_END may also
    // have produced the member's last bytes, and the CRC must include them.
    TakeOutput(before, static_cast<size_t>(m_stream.next_out - before));
    if (rc == Z_STREAM_END) {
      // One member ends: its trailer, then the next member or the end.
      ok = CheckTrailer(fd) && NextMember(fd);
      if (m_streamEnded) break;
    } else if (rc != Z_OK) {
      m_gzipError = ZLibErrorText(rc);
      ok = false;
    }
  }
  *produced = count - m_stream.avail_out;
  // Makes the failure permanent. `*produced` already holds what was inflated before it, so FALSE
  // can come with data in the buffer.
  if (!ok) m_readFailed = true;
  return ok ? TRUE : FALSE;
}

bool MeasureGzipFile(const std::string& path, ULONGLONG* inflatedSize, std::string* errorText) {
  *inflatedSize = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errorText) *errorText = StrFormat("Unable to open '%s' (%s)", path.c_str(), strerror(errno));
    return false;
  }
  GzipWrapper gzip;
  bool ok = gzip.OpenRead(fd);
  std::vector<BYTE> buffer(1u << 20);
  while (ok && !gzip.ReadEnded()) {
    DWORD got = 0;
    ok = gzip.Read(fd, buffer.data(), static_cast<DWORD>(buffer.size()), &got);
  }
  // Also runs after a failed open or read; it ends the inflate state and leaves the error text in
  // place for the lines below.
  gzip.Close(fd);
  ::close(fd);
  if (!ok) {
    if (errorText) *errorText = gzip.GzipErrorText();
    return false;
  }
  *inflatedSize = gzip.InflatedBytes();
  return true;
}

// Counts and digests before writing, so after a failed write both include bytes that may not have
// reached the file.
bool GzipWrapper::WriteOut(int fd, const BYTE* data, size_t length) {
  m_compressedWritten += length;
  if (m_compressedWrittenDigester)
    m_compressedWrittenDigester->Feed(data, length);
  else
    m_compressedWrittenDigest.Update(data, length);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (WriteAll(fd, data, length)) return true;
  SetLastErrorFromErrno();
  return false;
}

BOOL GzipWrapper::OpenWrite(int fd) {
  EndStream();
  m_mode = 0;
  if (m_out.empty() || m_in.empty()) {
    m_gzipError = "GzipWrapper not initialized";
    return FALSE;
  }
  if (!Init()) return FALSE;
  const BYTE header[10] = {0x1F, 0x8B, Z_DEFLATED, 0, 0, 0, 0, 0, 0, kOsCode};
  if (!WriteOut(fd, header, sizeof header)) {
    m_gzipError = "Unable to write the GZip header";
    return FALSE;
  }
  return TRUE;
}

// All or nothing for the caller: `*consumed` is either 0 or `count`. The input count and digest
// are updated first and so include a block that then fails.
BOOL GzipWrapper::Write(int fd, const void* buffer, DWORD count, DWORD* consumed) {
  *consumed = 0;
  if (m_mode != 0 || !m_streamActive) {
    m_gzipError = "GzipWrapper not initialized";
    return FALSE;
  }
  m_compressorInput += count;
  if (m_digestCompressorInput) m_compressorInputDigest.Update(buffer, count);
  m_writeFd = fd;
  if (!m_deflater->Write(static_cast<const BYTE*>(buffer), count)) {
    // A compressor code other than Z_OK is a zlib failure; with Z_OK the failure is reported as
    // one of writing the output.
    m_gzipError = m_deflater->Error() != Z_OK ? ZLibErrorText(m_deflater->Error()) : "write stream error";
    return FALSE;
  }
  *consumed = count;
  return TRUE;
}

BOOL GzipWrapper::Flush(int fd) {
  if (m_mode == 1) {
    m_gzipError = "Unable to flush when inflating process";
    return FALSE;
  }
  if (!m_streamActive) {
    m_gzipError = "GzipWrapper not initialized";
    return FALSE;
  }
  m_writeFd = fd;
  if (m_deflater) {
    if (!m_deflater->Finish()) {
      m_gzipError =
          m_deflater->Error() != Z_OK ? "Flush error: " + ZLibErrorText(m_deflater->Error()) : "write stream error";
      return FALSE;
    }
    // Write does not update m_crc, so the CRC of the whole input is fetched here, in time for the
    // trailer that Close writes.
    m_crc = m_deflater->Crc();
    return TRUE;
  }
  m_stream.avail_in = 0;
  for (;;) {
    int rc = deflate(&m_stream, Z_FINISH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      m_gzipError = "Flush error: " + ZLibErrorText(rc);
      return FALSE;
    }
    size_t pending = kBufferSize - m_stream.avail_out;
    if (pending > 0) {
      if (!WriteOut(fd, m_out.data(), pending)) {
        m_gzipError = "write stream error";
        return FALSE;
      }
      m_stream.next_out = m_out.data();
      m_stream.avail_out = kBufferSize;
    }
    if (rc == Z_STREAM_END) return TRUE;
  }
}

// The thread's digest starts from the current state, which after OpenRead already includes the
// header. Call it after OpenRead, as Init drops the digester.
void GzipWrapper::DigestCompressedInputOnThread() {
  if (!m_compressedReadDigester && !m_compressedReadDigest.IsFinished())
    m_compressedReadDigester = std::make_unique<BackgroundDigest>(m_compressedReadDigest);
}

void GzipWrapper::FinishDigests() {
  // The background results must be copied back before the digests are finished below, or the bytes
  // fed to the threads would be missing.
  if (m_compressedReadDigester) {
    m_compressedReadDigest = m_compressedReadDigester->Finish();
    m_compressedReadDigester.reset();
  }
  if (m_compressedWrittenDigester) {
    m_compressedWrittenDigest = m_compressedWrittenDigester->Finish();
    m_compressedWrittenDigester.reset();
  }
  m_compressedReadDigest.HexDigest();
  m_inflatedDigest.HexDigest();
  m_compressorInputDigest.HexDigest();
  m_compressedWrittenDigest.HexDigest();
}

BOOL GzipWrapper::Close(int fd) {
  if (m_mode == 0) {
    if (!m_streamActive) return TRUE;
    // On failure the stream stays active and the digests unfinished; the zlib state is then freed
    // by EndStream, at the next open or in the destructor.
    if (!Flush(fd)) return FALSE;
    BYTE trailer[8];
    PutLE32(trailer, static_cast<uint32_t>(m_crc));
    // Cut to 32 bits as the format asks. The count has to be taken before the compressor is
    // destroyed on the next line.
    PutLE32(trailer + 4, static_cast<uint32_t>(m_deflater ? m_deflater->InputBytes() : m_stream.total_in));
    m_deflater.reset();
    deflateEnd(&m_stream);
    m_streamActive = false;
    if (!WriteOut(fd, trailer, sizeof trailer)) {
      m_gzipError = "write stream error";
      FinishDigests();
      return FALSE;
    }
  } else {
    // When Read has met the end of the file, NextMember has already ended the stream, but the
    // digests are still open. m_streamEnded keeps that case out of the early return.
    if (m_streamActive) {
      inflateEnd(&m_stream);
      m_streamActive = false;
    } else if (!m_streamEnded && m_compressedReadDigest.IsFinished()) {
      return TRUE;
    }
  }
  FinishDigests();
  return TRUE;
}
