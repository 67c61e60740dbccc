/*
 * Copies disks and image files, plain or gzip, onto one another, and reads a disk or image through
 * for its MD5. CreateDisk drives a copy: it parses both sides, opens and measures the source,
 * checks and prepares a destination drive, opens the destination, copies, reads an uncompressed
 * result back when a drive was involved, then closes and reports. The steps share descriptors,
 * gzip flags, checksums and error texts as members, so one engine runs one job at a time. Reading
 * ahead and block writing use threads of their own, while callbacks stay on the calling thread. A
 * failing step returns false with m_errorText set.
 */
#include "imager/diskengine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "imager/backgrounddigest.h"
#include "imager/directio.h"
#include "imager/imagerapp.h"
#include "imager/imagerlog.h"
#include "imager/readahead.h"
#include "platform/winerror.h"
#include "platform/writeall.h"

namespace {

using ull = unsigned long long;

DWORD TickCount() {
  using namespace std::chrono;
  // The cast keeps the low bits only, so the count wraps after about 49.7 days. Differences of two
  // counts stay right across one wrap because the subtraction is unsigned.
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The text of a Win32 error number, "message (code/hex)".
std::string ErrorCodeText(DWORD code) { return FormatErrorText(code); }

// Repeats pread until `length` bytes are in or the file ends. Reaching the end is a success with
// *got below `length`, so callers must look at *got. The descriptor's own position is not moved,
// which lets OpenSource look at a gzip trailer without disturbing the stream that starts at the
// front.
bool PreadFull(int fd, BYTE* buffer, size_t length, ULONGLONG offset, size_t* got) {
  *got = 0;
  while (*got < length) {
    ssize_t n = pread(fd, buffer + *got, length - *got, static_cast<off_t>(offset + *got));
    if (n < 0) {
      // A signal that arrived before any byte was read is no failure; the same piece is asked for
      // again.
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return false;
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

// Turns the errno of a failed WriteAll into the last error, which StopOnError and SetSystemError
// read.
bool WriteFull(int fd, const BYTE* buffer, size_t length) {
  if (WriteAll(fd, buffer, length)) return true;
  SetLastErrorFromErrno();
  return false;
}

// How far a file written from its start has grown past `from`.
ULONGLONG GrownSince(int fd, ULONGLONG from) {
  // Relies on the file being written in sequence through this descriptor, so that its position is
  // its end. With `from` 4096 and the position at 10000 the result is 5904. A failed lseek gives
  // 0, which QueueFlush takes as nothing to flush.
  off_t position = lseek(fd, 0, SEEK_CUR);
  return position < 0 || static_cast<ULONGLONG>(position) < from ? 0 : static_cast<ULONGLONG>(position) - from;
}

// Leaves the variable at the invalid value, so a second call on it closes nothing.
void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = IMAGER_INVALID_HANDLE;
}

}  // namespace

// Callbacks may be null; each use tests for that. Without `devices` the process's own drives are
// used. A caller that passes its own object must keep it alive as long as the engine uses it.
CDiskEngine::CDiskEngine(StatusStartCallback statusStart, ProgressCallback progress, StatusEndCallback statusEnd,
                         LogCallback log, void* userData, IDiskDevices* devices)
    : m_statusStart(statusStart),
      m_progress(progress),
      m_statusEnd(statusEnd),
      m_log(log),
      m_userData(userData),
      m_devices(devices ? devices : &DefaultDiskDevices()) {}

CDiskEngine::~CDiskEngine() {
  // Picks up the descriptors of a job that returned without closing them, for instance after a
  // cancel or when a drive has to be plugged in again.
  CloseHandles();
  Release();
}

// An empty text passes too, as it holds no character that fails the test.
bool CDiskEngine::IsAllDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The length decides before the content does. Three characters or more are a path, so "/tmp/a.img"
// is a file and so is "100". Shorter texts name a drive: "12" gives number 12, "e" and "E:" both
// give letter E. A file with a name of one or two characters must therefore be given with a longer
// path, such as "./a".
CDiskEngine::Side CDiskEngine::ParseSide(const std::string& text) {
  Side side;
  if (text.size() >= 3) {
    side.path = text;
    return side;
  }
  side.isDrive = true;
  if (IsAllDigits(text)) {
    side.byNumber = true;
    side.number = static_cast<DWORD>(strtoul(text.c_str(), nullptr, 10));
  } else {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    side.letter = static_cast<char>(toupper(static_cast<unsigned char>(text[0])));
  }
  return side;
}

// Shows a drive given by number as its drive index, so number 2 reads '130'. DescribeDestination
// gets the index ready made and must not add 128 again.
std::string CDiskEngine::DescribeSource(const Side& side, BOOL gzip) const {
  if (!side.isDrive) return StrFormat("image file '%s' [GZip:%s]", side.path.c_str(), gzip ? "yes" : "no");
  if (side.byNumber) return StrFormat("driveIndex '%u'", side.number + 128);
  return StrFormat("drive '%c:'", side.letter);
}

// Formats the message only when somebody listens, and cuts it to 4095 characters before handing it
// to the callback.
void CDiskEngine::Log(int level, const char* format, ...) {
  if (m_log == nullptr) return;
  va_list args;
  va_start(args, format);
  std::string text = StrFormatV(format, args);
  va_end(args);
  if (text.size() > 4095) text.resize(4095);
  m_log(m_userData, level, text);
}

// Keeps the text of the current last error. Call it before anything else that may set a new one;
// where a call only leaves errno, SetLastErrorFromErrno has to come first.
void CDiskEngine::SetSystemError() { m_lastSystemErrorText = ErrorCodeText(GetLastError()); }

// The common way out for a failed step; its constant false lets callers write `return
// StopOnError(...)`. Without a `reason` the text comes from the last error, so that must be set
// beforehand. The message is built before CloseHandles because closing can change the error.
bool CDiskEngine::StopOnError(const std::string& message, const std::string& reason) {
  m_errorText =
      StrFormat("%s -- (%s)", message.c_str(), reason.empty() ? ErrorCodeText(GetLastError()).c_str() : reason.c_str());
  ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR, "%s / %s", m_errorText.c_str(), m_lastSystemErrorText.c_str());
  CloseHandles();
  if (m_statusEnd) m_statusEnd(m_userData, "Disk creation stopped on error");
  return false;
}

// Ends the gzip streams before closing the descriptors they work on. Only the destination's
// results count: a failure there can mean data that did not reach the file, while closing a source
// loses nothing. The handles end up invalid, so StopOnError, FinishCreation and the destructor may
// each call this in turn. The volumes are closed last, after the disks they lie on.
BOOL CDiskEngine::CloseHandles() {
  BOOL ok = TRUE;
  if (m_sourceGzip && m_source >= 0) GzipWrapper::Close(m_source);
  if (m_destinationGzip && m_destination >= 0 && !GzipWrapper::Close(m_destination)) ok = FALSE;
  CloseFd(&m_source);
  if (m_destination >= 0 && ::close(m_destination) != 0) ok = FALSE;
  m_destination = IMAGER_INVALID_HANDLE;
  CloseFd(&m_sourceVolume);
  CloseFd(&m_destinationVolume);
  return ok;
}

int CDiskEngine::EjectDrive(char letter) { return m_devices->EjectDrive(letter); }

// Starts writing a range of the file out of the page cache or, with `wait`, stays until that range
// is written. sync_file_range flushes neither file metadata nor the drive's own cache, which is
// why FinishWrites still ends an uncompressed copy with fdatasync.
bool CDiskEngine::FlushRange(int fd, ULONGLONG offset, ULONGLONG length, bool wait) {
  const unsigned flags =
      wait ? SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER : SYNC_FILE_RANGE_WRITE;
  int rc;
  do rc = sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), flags);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return true;
  // These four codes mean that the file or kernel does not offer the call, not that data was lost,
  // so they lead to the fallback below. Any other code, such as EIO, is a real write error.
  if (errno != EINVAL && errno != ESPIPE && errno != ENOSYS && errno != EOPNOTSUPP) {
    SetLastErrorFromErrno();
    return false;
  }
  // A file that cannot be written out by range: the whole of it, when waiting.
  if (!wait) return true;
  do rc = fdatasync(fd);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

// Notes a freshly written range, starts it on its way and holds the backlog to m_flushWindow
// bytes. With a window of 64 MiB and ranges of 32 MiB, the third range brings the backlog to 96
// MiB, so the oldest is waited for and 64 MiB remain. `reached` says how far the copy is once this
// range is out. False leaves the last error set.
bool CDiskEngine::QueueFlush(WriteBehind* behind, ULONGLONG offset, ULONGLONG length, const Reached& reached) {
  // A write that the compressor kept to itself reaches nothing yet: the next
  // range written carries the copy further.
  if (length == 0) return true;
  if (!FlushRange(m_destination, offset, length, false)) return false;
  behind->pending.push_back(WriteBehind::Range{offset, length, reached});
  behind->pendingBytes += length;
  // The next range of a file written in sequence starts here; the gzip output and CopyFileSectors
  // take their offsets from it.
  behind->queuedEnd = offset + length;
  while (behind->pendingBytes > m_flushWindow)
    if (!WaitOldest(behind)) return false;
  return true;
}

// `pending` must not be empty. The entry is dropped only after its range is written, so `flushed`
// never runs ahead of what was waited for, and it moves in the order in which the ranges were
// queued.
bool CDiskEngine::WaitOldest(WriteBehind* behind) {
  // A copy, because `reached` is still needed after pop_front has destroyed the entry.
  const WriteBehind::Range range = behind->pending.front();
  if (!FlushRange(m_destination, range.offset, range.length, true)) return false;
  behind->pending.pop_front();
  behind->pendingBytes -= range.length;
  behind->flushed = range.reached;
  return true;
}

// Drains the queue oldest first. `report` runs before each wait and thus shows what the previous
// wait achieved; the state after the last wait is left for the caller to show.
bool CDiskEngine::FinishWrites(WriteBehind* behind, const std::function<void()>& report) {
  while (!behind->pending.empty()) {
    report();
    if (!WaitOldest(behind)) return false;
  }
  if (!m_destinationGzip && fdatasync(m_destination) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

void CDiskEngine::UpdateProgress(DiskProgress* progress, const char* phase, int percent, int* lastPercent,
                                 std::string* timingText) {
  // One callback per change of percentage, however often the copy loops ask. Callers start with -1
  // so that 0 percent is shown as well.
  if (percent == *lastPercent) return;
  *lastPercent = percent;
  progress->percent = percent;
  // Skipped at 0 to avoid dividing by zero. The estimate uses whole milliseconds per percent:
  // 12345 ms at 10 percent give 1234 per percent and 123400 in total, shown as [12 s./123 s.].
  if (percent > 0) {
    progress->elapsed = TickCount() - progress->startTick;
    progress->perPercent = progress->elapsed / static_cast<DWORD>(percent);
    progress->estimatedTotal = progress->perPercent * 100;
    *timingText = StrFormat(" [%u s./%u s.]", progress->elapsed / 1000, progress->estimatedTotal / 1000);
  }
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char timeText[16];
  strftime(timeText, sizeof timeText, "%H:%M:%S", &local);
  progress->timeText = timeText;
  if (m_progress)
    m_progress(m_userData, StrFormat("Progress %s:%3d%%%s", phase, percent, timingText->c_str()), progress);
}

// Fills `buffer` with `count` whole sectors and puts zeros where the source ended early; *produced
// tells how many bytes are real. A gzip source is a stream: `start` is ignored and blocks must be
// asked for in order. The byte count must then fit a DWORD. A `sum` is fed only from a plain
// source; WriteDeviceSectors passes none, as it digests chunk by chunk itself.
bool CDiskEngine::ReadSectorBytes(int fd, bool gzipSource, ULONGLONG start, ULONGLONG count, ULONGLONG sectorSize,
                                  ControlSum* sum, BYTE* buffer, size_t* produced, DWORD* errorCode,
                                  std::string* errorText) {
  size_t bytes = static_cast<size_t>(count * sectorSize);
  size_t got = 0;
  if (gzipSource) {
    DWORD inflated = 0;
    if (!GzipWrapper::Read(fd, buffer, static_cast<DWORD>(bytes), &inflated)) {
      *errorCode = ERROR_INVALID_DATA;
      *errorText = GzipErrorText();
      return false;
    }
    got = inflated;
  } else {
    if (!PreadFull(fd, buffer, bytes, start * sectorSize, &got)) {
      *errorCode = GetLastError();
      *errorText = ErrorCodeText(*errorCode);
      return false;
    }
    if (sum) {
      sum->bytes += got;
      sum->digest.Update(buffer, got);
    }
  }
  // The buffers are reused, so without this the tail of an earlier block would be written to the
  // destination.
  if (got < bytes) memset(buffer + got, 0, bytes - got);
  *produced = got;
  return true;
}

// Opens the source and measures it in sectors. A drive letter is resolved through its volume to
// the physical drive, and the number found is stored in `side`. The volume stays open beside the
// disk until CloseHandles. For an image file the size is counted in sectors of 512 bytes; for a
// gzip image *requested is an estimate only.
bool CDiskEngine::OpenSource(Side* side, ULONGLONG* requested, ULONGLONG* sectorSize) {
  const std::string text = DescribeSource(*side, m_sourceGzip);
  Log(DISK_LOG_STEP, "Opening source %s...", text.c_str());
  if (side->isDrive) {
    if (!side->byNumber) {
      Log(DISK_LOG_DETAIL, "Opening volume '\\\\.\\%c:'...", side->letter);
      m_sourceVolume = m_devices->OpenVolume(side->letter, false);
      if (m_sourceVolume < 0) {
        SetSystemError();
        Log(DISK_LOG_ERROR, "Unable to open volume '\\\\.\\%c:' (%s)", side->letter, m_lastSystemErrorText.c_str());
        return StopOnError("Unable to get handle on source volume");
      }
      Log(DISK_LOG_DETAIL, "Getting device ID...");
      if (!m_devices->GetDeviceID(m_sourceVolume, &side->number)) {
        SetSystemError();
        Log(DISK_LOG_ERROR, "Unable to get deviceId (%s)", m_lastSystemErrorText.c_str());
        return StopOnError("Unable to get the device of the source volume");
      }
      Log(DISK_LOG_DETAIL, "Device ID is %u", side->number);
    }
    Log(DISK_LOG_STEP, "Getting handle on source device...");
    m_source = m_devices->OpenPhysicalDrive(side->number, false);
    if (m_source < 0) {
      SetSystemError();
      Log(DISK_LOG_ERROR, "Unable to get handle on device (%s)", m_lastSystemErrorText.c_str());
      return StopOnError("Unable to get handle on source device");
    }
    Log(DISK_LOG_DETAIL, "Getting number of sectors...");
    *requested = m_devices->GetNumberOfSectors(m_source, sectorSize);
    // 0 is the failure value of GetNumberOfSectors, and later steps divide by the sector count.
    if (*requested == 0) {
      SetSystemError();
      Log(DISK_LOG_ERROR, "Unable to get number of sectors (%s)", m_lastSystemErrorText.c_str());
      return StopOnError("Unable to get number of sectors on source");
    }
    Log(DISK_LOG_DETAIL, "Number of sectors: %llu", (ull)*requested);
    return true;
  }

  m_source = ::open(side->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_source < 0) {
    SetLastErrorFromErrno();
    SetSystemError();
    Log(DISK_LOG_ERROR, "Unable get handle on file '%s' (%s)", side->path.c_str(), m_lastSystemErrorText.c_str());
    return StopOnError(StrFormat("Unable to open image file \"%s\"", side->path.c_str()));
  }
  if (m_sourceGzip && !GzipWrapper::OpenRead(m_source)) {
    m_errorText = StrFormat("Unable to open GZip file (%s)", GzipErrorText().c_str());
    ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR, "%s", m_errorText.c_str());
    return false;
  }
  *sectorSize = 512;
  Log(DISK_LOG_DETAIL, "Getting file size in sectors...");
  struct stat st {};
  if (fstat(m_source, &st) != 0) {
    SetLastErrorFromErrno();
    SetSystemError();
    Log(DISK_LOG_ERROR, "Unable to get file size in sectors (%s)", m_lastSystemErrorText.c_str());
    return StopOnError("Unable to get file size for source");
  }
  // The file's size is rounded up to whole sectors: 1000 bytes give (1000 + 511) / 512 = 2. For a
  // gzip image this member, the compressed size, is also the base of the progress. An empty file
  // gives 0 sectors and is refused.
  m_sourceFileBytes = static_cast<ULONGLONG>(st.st_size);
  *requested = (m_sourceFileBytes + 511) / 512;
  if (*requested == 0) {
    SetLastError(ERROR_INVALID_DATA);
    return StopOnError("Unable to get file size for source");
  }
  if (m_sourceGzip) {
    // The inflated size is known only at the end of the stream; the trailer's
    // length (the size modulo 4 GiB) is a lower bound used for the size
    // check. The copy itself runs to the end of the stream.
    BYTE length[4];
    size_t got = 0;
    // Stays 0 when the file is under 18 bytes or the trailer cannot be read; the size check then
    // lets the image pass and WriteDeviceSectors checks the real length. The trailer is
    // little-endian: bytes 01 02 00 00 are 1 + 2 * 256 = 513 bytes, hence 2 sectors.
    ULONGLONG estimate = 0;
    if (m_sourceFileBytes >= 18 && PreadFull(m_source, length, 4, m_sourceFileBytes - 4, &got) && got == 4)
      estimate = static_cast<ULONGLONG>(length[0]) | static_cast<ULONGLONG>(length[1]) << 8 |
                 static_cast<ULONGLONG>(length[2]) << 16 | static_cast<ULONGLONG>(length[3]) << 24;
    *requested = (estimate + 511) / 512;
  }
  return true;
}

// An image file needs no index and passes at once. For a drive given by number, an index above
// 0xFFFF counts as not given and is derived from the text: "2" becomes 130. A drive given by
// letter keeps the caller's index.
bool CDiskEngine::CheckDestinationIndex(const Side& dst, DWORD* destinationIndex) {
  if (!dst.isDrive) return true;
  if (*destinationIndex > 0xFFFF && dst.byNumber) *destinationIndex = dst.number + 128;
  // 129 to 154 are drive numbers 1 to 26. Drive number 0, index 128, is refused as a destination.
  if (*destinationIndex < 129 || *destinationIndex > 154) {
    SetLastError(ERROR_INVALID_DATA);
    return StopOnError(StrFormat("DriveIndexDst %u <1 or >26", *destinationIndex - 128));
  }
  return true;
}

std::string CDiskEngine::DescribeDestination(const Side& dst, DWORD destinationIndex, BOOL gzip) const {
  if (!dst.isDrive) return StrFormat("image file '%s' [GZip:%s]", dst.path.c_str(), gzip ? "yes" : "no");
  if (dst.byNumber) return StrFormat("driveIndex '%u'", destinationIndex);
  return StrFormat("drive '%c:' [DriveIndex:%u]", dst.letter, destinationIndex);
}

// Lowers *requested to the cap and never raises it; a cap of 0 means none. The division rounds
// down so that the cap is not exceeded: 1000000 bytes at 512 per sector allow 1953 sectors, or
// 999936 bytes.
void CDiskEngine::ApplyMaxCopySize(ULONGLONG* requested, ULONGLONG sectorSize) {
  if (MaxCopySize == 0) return;
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "MaxCopySize parameter set to %llu", (ull)MaxCopySize);
  if (MaxCopySize < *requested * sectorSize) {
    ULONGLONG before = *requested * sectorSize;
    *requested = MaxCopySize / sectorSize;
    ImagerLog(&g_LogDisk, IMAGER_LOG_INFO,
              "Device size %llu > %llu(MaxCopySize). Reducing to %llu sectors (%llu bytes)...", (ull)before,
              (ull)MaxCopySize, (ull)*requested, (ull)(*requested * sectorSize));
  }
}

// Both counts must be in units of `sectorSize`. For a gzip image, *requested may come back
// corrected to the measured length.
bool CDiskEngine::CheckSizes(const Side& src, ULONGLONG available, ULONGLONG* requested, ULONGLONG sectorSize) {
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO,
            "Available sectors: %llu, Requested sectors: %llu, sector size: %llu, total requested size: %llu",
            (ull)available, (ull)*requested, (ull)sectorSize, (ull)(*requested * sectorSize));
  // Reading the whole image is costly, so it happens only when the estimate says that it would not
  // fit. An estimate that is too low passes here and is caught by the check against `available` in
  // the copy loop.
  if (available < *requested && m_sourceGzip) {
    // The gzip size comes from the last trailer; a damaged file gives any
    // number there. Read the image through before refusing on it.
    ULONGLONG inflated = 0;
    std::string reason;
    if (!MeasureGzipFile(src.path, &inflated, &reason)) {
      m_lastSystemErrorText = reason;
      SetLastError(ERROR_INVALID_DATA);
      return StopOnError("Unable to read GZip file", reason);
    }
    *requested = (inflated + sectorSize - 1) / sectorSize;
  }
  if (available < *requested) {
    ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR,
              "available sectors on destination device is less than requested (%llu < %llu)", (ull)available,
              (ull)*requested);
    SetLastError(ERROR_DISK_FULL);
    return StopOnError(StrFormat("The destination is too small for the source (%llu < %llu sectors)", (ull)available,
                                 (ull)*requested));
  }
  return true;
}

// Refuses a drive that is too small while its contents are still intact, then has it prepared. On
// success the caller must look at *reinsert before going on, and `letter` may have been replaced
// by the one now mounted on the drive.
bool CDiskEngine::PrepareDestination(const Side& src, DWORD destinationIndex, const std::string& dstText,
                                     ULONGLONG* requested, ULONGLONG sectorSize, char* letter, bool* reinsert) {
  // Measure the drive before anything on it is touched.
  int probe = m_devices->OpenPhysicalDrive(destinationIndex - 128, false);
  if (probe < 0) {
    SetSystemError();
    Log(DISK_LOG_ERROR, "Unable to get handle on device (%s)", m_lastSystemErrorText.c_str());
    return StopOnError("Unable to get handle on destination device");
  }
  ULONGLONG dstSectorSize = 0;
  ULONGLONG dstSectors = m_devices->GetNumberOfSectors(probe, &dstSectorSize);
  ::close(probe);
  if (dstSectors == 0) {
    SetSystemError();
    Log(DISK_LOG_ERROR, "Unable to get number of sectors (%s)", m_lastSystemErrorText.c_str());
    return StopOnError("Unable to get number of sectors on destination");
  }
  // The destination's size is converted to the source's sector size first: 1000 sectors of 4096
  // bytes count as 8000 sectors of 512.
  if (!CheckSizes(src, dstSectors * dstSectorSize / sectorSize, requested, sectorSize)) return false;

  Log(DISK_LOG_STEP, "Preparing disk '%s'...", dstText.c_str());
  std::string prepareError;
  if (!m_devices->PrepareDisk(destinationIndex, letter, reinsert, &prepareError)) {
    m_errorText = prepareError;
    ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR, "%s", m_errorText.c_str());
    return false;
  }
  return true;
}

// Opens the prepared drive for writing. A destination given by letter goes through its volume,
// which is dismounted and kept open while the disk is written. One given by number is opened
// directly, without touching a volume here.
bool CDiskEngine::OpenDestinationDrive(const Side& dst, DWORD destinationIndex, char letter, ULONGLONG requested,
                                       ULONGLONG sectorSize, ULONGLONG* available) {
  DWORD number = destinationIndex - 128;
  if (!dst.byNumber) {
    Log(DISK_LOG_DETAIL, "Opening volume '\\\\.\\%c:'...", letter);
    m_destinationVolume = m_devices->OpenVolume(letter, true);
    if (m_destinationVolume < 0) {
      SetSystemError();
      Log(DISK_LOG_ERROR, "Unable to open volume '\\\\.\\%c:' (%s)", letter, m_lastSystemErrorText.c_str());
      return StopOnError("Unable to get handle on destination volume");
    }
    Log(DISK_LOG_DETAIL, "Volume '\\\\.\\%c:' opened.", letter);
    // Must come before the disk is opened for writing: a file system still mounted could write its
    // own cached blocks over the new image.
    if (!m_devices->DismountVolume(m_destinationVolume)) {
      SetSystemError();
      Log(DISK_LOG_ERROR, "Unable to unmount volume (%s)", m_lastSystemErrorText.c_str());
      return StopOnError("Unable to unmount destination volume");
    }
    Log(DISK_LOG_DETAIL, "Volume unmounted.");
    Log(DISK_LOG_STEP, "Getting handle on destination device...");
    Log(DISK_LOG_DETAIL, "Getting device ID...");
    if (!m_devices->GetDeviceID(m_destinationVolume, &number)) {
      SetSystemError();
      Log(DISK_LOG_ERROR, "Unable to get deviceId (%s)", m_lastSystemErrorText.c_str());
      return StopOnError("Unable to get the device of the destination volume");
    }
    Log(DISK_LOG_DETAIL, "Device ID is %u", number);
    // The letter may by now belong to another disk than the one chosen and measured. Going on
    // would overwrite that disk, so the numbers have to match.
    if (number != destinationIndex - 128) {
      SetLastError(ERROR_INVALID_DATA);
      return StopOnError(StrFormat("The destination volume lies on drive %u, not on the chosen drive %u", number,
                                   destinationIndex - 128));
    }
  }
  m_destination = m_devices->OpenPhysicalDrive(number, true);
  if (m_destination < 0) {
    SetSystemError();
    Log(DISK_LOG_ERROR, "Unable to get handle on device (%s)", m_lastSystemErrorText.c_str());
    return StopOnError("Unable to get handle on destination device");
  }
  // Measured again on the descriptor that will be written, because the probe in PrepareDestination
  // was closed before the drive was prepared. This result is the limit that the copy loop checks
  // against.
  ULONGLONG dstSectorSize = 0;
  ULONGLONG dstSectors = m_devices->GetNumberOfSectors(m_destination, &dstSectorSize);
  if (dstSectors == 0) {
    SetSystemError();
    return StopOnError("Unable to get number of sectors on destination");
  }
  *available = dstSectors * dstSectorSize / sectorSize;
  if (*available < requested) {
    SetLastError(ERROR_DISK_FULL);
    return StopOnError(StrFormat("The destination is too small for the source (%llu < %llu sectors)", (ull)*available,
                                 (ull)requested));
  }
  return true;
}

// Creates or empties the image file and measures the free space of its folder in source sectors.
// Opened for reading too, since VerifyDestination reads the copy back through the same descriptor.
bool CDiskEngine::OpenDestinationFile(const Side& dst, ULONGLONG sectorSize, ULONGLONG* available) {
  m_destination = ::open(dst.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_destination < 0) {
    SetLastErrorFromErrno();
    SetSystemError();
    Log(DISK_LOG_ERROR, "Unable get handle on file '%s' (%s)", dst.path.c_str(), m_lastSystemErrorText.c_str());
    return StopOnError(StrFormat("Unable to create image file \"%s\"", dst.path.c_str()));
  }
  if (m_destinationGzip && !GzipWrapper::OpenWrite(m_destination)) {
    m_errorText = StrFormat("Unable to create GZip file (%s)", GzipErrorText().c_str());
    ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR, "%s", m_errorText.c_str());
    return false;
  }
  // The folder part keeps its slash, so "/a.img" gives "/" and not an empty name. A bare "a.img"
  // gives ".".
  std::string folder = dst.path.find('/') == std::string::npos ? "." : dst.path.substr(0, dst.path.rfind('/') + 1);
  struct statvfs vfs {};
  // Asked after the file was opened with O_TRUNC, by which time an older image of that name has
  // been emptied. f_bavail counts the blocks open to ordinary users, without the share reserved
  // for root.
  if (statvfs(folder.c_str(), &vfs) != 0) {
    SetLastErrorFromErrno();
    return StopOnError("Unable to get free disk space for destination drive");
  }
  *available = static_cast<ULONGLONG>(vfs.f_bavail) * vfs.f_frsize / sectorSize;
  if (*available == 0) {
    SetLastError(ERROR_DISK_FULL);
    return StopOnError("Unable to get file size for destination");
  }
  return true;
}

// Picks the way to copy. File to file goes through CopyFileSectors, without a size check or
// read-back. Anything with a drive in it goes through WriteDeviceSectors and VerifyWrite.
bool CDiskEngine::WriteImage(const Side& dst, const Side& src, ULONGLONG available, ULONGLONG* requested,
                             ULONGLONG sectorSize, DiskProgress* progress, std::atomic<bool>* cancel) {
  if (!dst.isDrive && !src.isDrive) return CopyFileSectors(*requested, sectorSize, progress, cancel);
  // A destination drive was checked before it was prepared, so only an image file is left to check
  // here. The uncompressed size is compared even when the output is gzip.
  if (!dst.isDrive && !CheckSizes(src, available, requested, sectorSize)) return false;
  // True here does not mean that the copy is done. CreateDisk reads the cancel flag after each
  // successful return and reports the cancel.
  if (cancel->load()) return true;
  ULONGLONG written = 0;
  if (!WriteDeviceSectors(*requested, sectorSize, available, progress, cancel, &written)) return false;
  // The read-back covers the sectors really written, not those requested: the two differ for a
  // gzip image whose trailer gave another length.
  return VerifyWrite(written, sectorSize, progress, cancel);
}

bool CDiskEngine::FinishCreation(const std::string& destination, const Side& dst, char letter, ULONGLONG sectorSize,
                                 DWORD startTick, BOOL eject, DiskProgress* progress) {
  // Comes before any success message, because closing can still bring out an error of the
  // destination.
  if (!CloseHandles()) {
    SetSystemError();
    return StopOnError(m_destinationGzip ? "Unable to finish GZip file" : "Unable to write sectors");
  }
  {
    // A fresh -1 makes the 100 percent appear even if the copy phase has already shown it.
    int last = -1;
    std::string timing;
    UpdateProgress(progress, "finishing", 100, &last, &timing);
  }
  Log(DISK_LOG_STEP, "%s created", destination.c_str());
  if (m_statusEnd)
    m_statusEnd(m_userData, StrFormat("Disk creation sucesssfull [%u seconds]", (TickCount() - startTick) / 1000));
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, " numsectors: %llu, sectorsize: %llu, total: %llu", (ull)m_sectorsCopied,
            (ull)sectorSize, (ull)(m_sectorsCopied * sectorSize));
  LogControlSums(m_destinationGzip);
  if (eject && dst.isDrive) EjectDestination(letter);
  if (m_statusEnd) {
    if (m_destinationGzip)
      m_statusEnd(m_userData, StrFormat("Disk creation ended (inflate:%lu, deflate:%lu)",
                                        (unsigned long)InflatedBytes(), (unsigned long)CompressedBytesWritten()));
    else
      m_statusEnd(m_userData, "Disk creation ended");
  }
  return true;
}

// A failed eject leaves its text in m_errorText, but the image is complete by then and
// FinishCreation still returns true.
void CDiskEngine::EjectDestination(char letter) {
  Log(DISK_LOG_STEP, "Ejecting disk...");
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Ejecting disk...");
  if (EjectDrive(letter)) {
    Log(DISK_LOG_STEP, "Disk ejected.");
    ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Disk ejected.");
  } else {
    Log(DISK_LOG_ERROR, "Unable to eject volume");
    ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR, "Unable to eject volume");
    m_errorText = "Unable to eject volume";
  }
}

// Returns true because a cancel is no error. The caller tells it from a finished copy by its own
// cancel flag.
bool CDiskEngine::ReportCancelled() {
  Log(DISK_LOG_STEP, "Disk creation cancelled");
  if (m_statusEnd) m_statusEnd(m_userData, "Disk creation cancelled");
  return true;
}

// True covers three outcomes: the disk was created, the cancel flag was raised, or *reinsert is
// set and nothing was copied. The caller has to look at both flags. The order of the steps
// matters, since preparing a drive and opening an image file destroy what was there before.
bool CDiskEngine::CreateDisk(const std::string& destination, DWORD destinationIndex, BOOL destinationGzip,
                             const std::string& source, BOOL sourceGzip, BOOL eject, std::atomic<bool>* cancel,
                             bool* reinsert) {
  *reinsert = false;
  m_sourceGzip = sourceGzip;
  m_destinationGzip = destinationGzip;
  m_errorText.clear();
  m_lastSystemErrorText.clear();
  Side dst = ParseSide(destination);
  Side src = ParseSide(source);
  // Kept as a member because WriteDeviceSectors limits its writes to `available` only for a drive.
  m_destinationIsDrive = dst.isDrive;
  if (!CheckDestinationIndex(dst, &destinationIndex)) return false;
  const std::string srcText = DescribeSource(src, sourceGzip);
  const std::string dstText = DescribeDestination(dst, destinationIndex, destinationGzip);

  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Writing %s to %s...", srcText.c_str(), dstText.c_str());
  const DWORD startTick = TickCount();
  if (m_statusStart) m_statusStart(m_userData, "Disk creation started");
  Log(DISK_LOG_STEP, "Creating disk from %s to %s...", srcText.c_str(), dstText.c_str());

  // The source is opened and measured first, so that a destination too small
  // for it is refused before the drive is prepared.
  ULONGLONG requested = 0, sectorSize = 512;
  if (!OpenSource(&src, &requested, &sectorSize)) return false;
  // Done before the destination is measured, so that a source larger than the destination can be
  // copied when the cap makes it fit.
  if (src.isDrive) ApplyMaxCopySize(&requested, sectorSize);

  // Starts as the letter given, if any; PrepareDisk may replace it. Opening the volume and
  // ejecting both use the result.
  char letter = dst.letter;
  if (dst.isDrive) {
    if (!PrepareDestination(src, destinationIndex, dstText, &requested, sectorSize, &letter, reinsert)) return false;
    // Leaves before the destination is opened for writing.
    if (*reinsert) return true;
  }

  Log(DISK_LOG_STEP, "Opening destination %s...", dstText.c_str());
  ULONGLONG available = 0;
  if (dst.isDrive ? !OpenDestinationDrive(dst, destinationIndex, letter, requested, sectorSize, &available)
                  : !OpenDestinationFile(dst, sectorSize, &available))
    return false;
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Source device size: %llu bytes",
            (ull)(m_sourceGzip ? m_sourceFileBytes : requested * sectorSize));

  DiskProgress progress;
  // The time estimates start here, without the time spent opening and preparing. The closing
  // message counts from startTick and includes it.
  progress.startTick = TickCount();
  if (!WriteImage(dst, src, available, &requested, sectorSize, &progress, cancel)) return false;
  if (cancel->load()) return ReportCancelled();
  return FinishCreation(destination, dst, letter, sectorSize, startTick, eject, &progress);
}

// Writes the final checksums to both the callback log and the log file. There is no Control Check
// line for a gzip destination because VerifyWrite does not read one back.
void CDiskEngine::LogControlSums(bool gzipDestination) {
  auto both = [this](const std::string& line) {
    Log(DISK_LOG_STEP, "%s", line.c_str());
    ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "%s", line.c_str());
  };
  both(StrFormat("Control Read: %lld bytes. MD5Sum:%s", (long long)m_readSum.bytes,
                 m_readSum.digest.HexDigest().c_str()));
  both(StrFormat("Control Write: %lld bytes. MD5Sum:%s", (long long)m_writeSum.bytes,
                 m_writeSum.digest.HexDigest().c_str()));
  if (!gzipDestination)
    both(StrFormat("Control Check: %lld bytes. MD5Sum:%s [GZip:%s]", (long long)m_checkSum.bytes,
                   m_checkSum.digest.HexDigest().c_str(), "No"));
  if (m_sourceGzip)
    both(StrFormat("Control GUnip: %lld bytes read (%s), %lld bytes written (%s)", (long long)CompressedBytesRead(),
                   CompressedReadDigest().Text().c_str(), (long long)InflatedBytes(), InflatedDigest().Text().c_str()));
  if (gzipDestination)
    both(StrFormat("Control GZip: %lld bytes read (%s), %lld bytes written (%s)", (long long)CompressorInputBytes(),
                   CompressorInputDigest().Text().c_str(), (long long)CompressedBytesWritten(),
                   CompressedWrittenDigest().Text().c_str()));
}

// Copies to or from a drive. Blocks come from the reader thread in order; this thread splits them
// into chunks, digests them and passes them to the writer thread or the compressor. A finished
// write then goes into the flush queue, whose progress is what the user sees. After a cancel it
// still returns true, with *written at the sectors handed over.
bool CDiskEngine::WriteDeviceSectors(ULONGLONG sectorCount, ULONGLONG sectorSize, ULONGLONG available,
                                     DiskProgress* progress, std::atomic<bool>* cancel, ULONGLONG* written) {
  Log(DISK_LOG_STEP, "Starting writing %llu sectors with size:%llu [total:%llu]...", (ull)sectorCount, (ull)sectorSize,
      (ull)(sectorCount * sectorSize));
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Starting writing %llu sectors  with size:%llu [total:%llu]...",
            (ull)sectorCount, (ull)sectorSize, (ull)(sectorCount * sectorSize));
  int last = -1;
  std::string timing;
  ULONGLONG done = 0;
  m_sectorsCopied = 0;
  *written = 0;

  const bool gzipSource = m_sourceGzip;
  // Every byte is digested once, here, as it is written: the digest of what
  // was read (or inflated) is the same digest taken before the zeros that
  // pad the last sector, and a compressor's input is what was written.
  if (gzipSource) {
    DigestInflatedBytes(false);
    DigestCompressedInputOnThread();
  }
  if (m_destinationGzip) DigestCompressorInput(false);
  md5digest_t sourceDigest;
  bool sourceDigestTaken = false;
  ULONGLONG sourceBytes = 0;
  // Into a compressor, this thread has the compressing to feed: the digest
  // runs on a thread of its own.
  std::unique_ptr<BackgroundDigest> digester;
  if (m_destinationGzip) digester = std::make_unique<BackgroundDigest>(m_writeSum.digest);
  // Waits for the digest thread and takes its result back into m_writeSum. Needed before that
  // digest is read or continued here; later calls do nothing.
  auto endDigester = [&] {
    if (!digester) return;
    m_writeSum.digest = digester->Finish();
    digester.reset();
  };
  // Feeds one chunk of `bytes` bytes, of which the first `produced` came from the source. If an
  // image ends 700 bytes into a chunk of 1024, the 700 are digested, a copy is kept as the
  // source's digest, and 324 zeros then go into the written digest only.
  auto digestWritten = [&](const BYTE* data, size_t produced, size_t bytes) {
    sourceBytes += produced;
    if (digester)
      digester->Feed(data, produced);
    else
      m_writeSum.digest.Update(data, produced);
    if (produced < bytes) {
      endDigester();
      sourceDigest = m_writeSum.digest;
      sourceDigestTaken = true;
      m_writeSum.digest.Update(data + produced, bytes - produced);
    }
  };

  // The source is read (and inflated) on a reader thread a few blocks ahead;
  // this thread digests each chunk of a block and hands the block to a
  // writer thread, which writes it past the page cache. Callbacks and logs
  // stay on this thread. The progress, the cancel flag and the logs still go
  // chunk by chunk.
  const ULONGLONG chunkBytes = kChunkSectors * sectorSize;
  // A block is a whole number of chunks and at least one. With chunks of 128 sectors of 512 bytes
  // and blocks of 1 MiB, for example, it is 16 chunks or 2048 sectors.
  const ULONGLONG blockSectors = std::max<ULONGLONG>(1, kIoBlockBytes / chunkBytes) * kChunkSectors;
  // Used by the reader's callback only. This thread counts in `done`, which lags behind by the
  // blocks read ahead.
  ULONGLONG position = 0;
  ReadAhead reader(kReadAheadBlocks, [&](ReadAheadBlock* block) {
    block->start = position;
    if ((!gzipSource && position >= sectorCount) || (gzipSource && ReadEnded())) {
      block->end = true;
      return;
    }
    // The length of a gzip stream is not known in advance, so a full block is asked for each time
    // and cut to size below.
    block->count = gzipSource ? blockSectors : std::min(blockSectors, sectorCount - position);
    block->data.resize(static_cast<size_t>(block->count * sectorSize));
    block->ok = ReadSectorBytes(m_source, gzipSource, position, block->count, sectorSize, nullptr, block->data.data(),
                                &block->produced, &block->errorCode, &block->errorText);
    // Cuts the count to what was inflated, rounded up to a sector: 1300 bytes become 3 sectors of
    // 512, the last one padded. Without this the zeros filling the block would be written as image
    // data. No bytes at all means the end of the stream.
    if (block->ok && gzipSource) {
      if (block->produced == 0)
        block->end = true;
      else
        block->count = (block->produced + sectorSize - 1) / sectorSize;
    }
    position += block->count;
    // How far the compressed file had been taken once this block was inflated.
    block->position = gzipSource ? CompressedBytesRead() : 0;
  });

  // A second descriptor for writing past the page cache. At -1 the writer is left with
  // m_destination alone. A gzip destination gets no writer, as its output is a stream of
  // compressed bytes.
  int directFd = -1;
  std::unique_ptr<BlockWriter> writer;
  if (!m_destinationGzip) {
    directFd = OpenDirect(m_destination, true);
    if (directFd < 0) {
      std::string why = strerror(errno);
      Log(DISK_LOG_DETAIL, "Direct I/O refused by the destination (%s); writing through the page cache", why.c_str());
      ImagerLog(&g_LogDisk, IMAGER_LOG_INFO,
                "Direct I/O refused by the destination (%s); writing through the page cache", why.c_str());
    }
    writer = std::make_unique<BlockWriter>(directFd, m_destination, kWriterDepth);
  }
  // Written ranges, one per chunk, of each block still with the writer.
  struct Piece {
    ULONGLONG offset;
    ULONGLONG length;
    Reached reached;
  };
  // One entry per block handed to the writer, in the same order. collect pairs the front entry
  // with the next finished buffer, so an entry must be added for each Write and removed for each
  // TakeDone.
  std::deque<std::vector<Piece>> inFlight;
  WriteBehind behind;
  std::function<void()> report;
  // Hands the chunks of the blocks the writer has finished on to the device
  // (with `wait`: of every block), showing the progress chunk by chunk;
  // false with the last error set.
  auto collect = [&](bool wait) {
    if (!writer) return true;
    AlignedBuffer buffer;
    while (!inFlight.empty() && writer->TakeDone(&buffer, wait)) {
      for (const Piece& piece : inFlight.front()) {
        // Queued only now: flushing a range before the writer thread has written it would find
        // nothing to flush, and the progress would count data that is not there.
        if (!QueueFlush(&behind, piece.offset, piece.length, piece.reached)) return false;
        if (!cancel->load()) report();
      }
      inFlight.pop_front();
      reader.Recycle(std::move(buffer));
    }
    // Looked at after the finished blocks have been passed on, so their progress is not lost when
    // a later block fails.
    if (DWORD error = writer->Error()) {
      SetLastError(error);
      return false;
    }
    return true;
  };
  // Stops the threads before closing directFd, which the writer uses. It may run twice:
  // writeFailed calls it again if FinishWrites fails after the normal release.
  auto release = [&] {
    reader.Stop();
    writer.reset();
    if (directFd >= 0) ::close(directFd);
    directFd = -1;
  };

  // The progress follows what the device has taken, not what was handed to
  // the writer; a gzip source advances by the compressed bytes taken from
  // its file.
  report = [&] {
    ULONGLONG base = gzipSource ? m_sourceFileBytes : sectorCount;
    ULONGLONG reached = gzipSource ? behind.flushed.taken : behind.flushed.sectors;
    int percent = base ? static_cast<int>(std::min<ULONGLONG>(reached * 100 / base, 100)) : 0;
    int before = last;
    UpdateProgress(progress, "writing", percent, &last, &timing);
    if (last != before)
      Log(DISK_LOG_DETAIL, "Processing sector %llu/%llu (%d%%)%s %s...", (ull)behind.flushed.sectors, (ull)sectorCount,
          percent, timing.c_str(), "");
  };
  // Fetches the writer's error first, since release destroys the writer, and sets it again
  // afterwards because closing may change the last error. Without a writer error, the one left by
  // the failed call is reported.
  auto writeFailed = [&] {
    DWORD error = writer ? writer->Error() : 0;
    release();
    if (error) SetLastError(error);
    SetSystemError();
    Log(DISK_LOG_ERROR, "Unable to write sector data (%s)", m_lastSystemErrorText.c_str());
    return StopOnError("Unable to write sectors");
  };

  // The compressed position at the end of the previous block, from which the chunks of the next
  // one are interpolated.
  ULONGLONG takenBefore = 0;
  while (!cancel->load()) {
    ReadAheadBlock block = reader.Next();
    if (block.end && block.ok) break;
    if (!block.ok) {
      // Finished writes are taken in first, so the progress is current when the read error is
      // reported. If a write has failed as well, that error is the one reported.
      if (!collect(false)) return writeFailed();
      report();
      Log(DISK_LOG_TRACE, "Reading sector data [startsector:%llu, numsectors:%llu, sectorsize:%llu]...",
          (ull)block.start, (ull)std::min(kChunkSectors, std::max<ULONGLONG>(block.count, 1)), (ull)sectorSize);
      // Comes before SetLastError, because stopping threads and closing a descriptor can replace
      // the error to be reported.
      release();
      m_lastSystemErrorText = block.errorText;
      Log(DISK_LOG_ERROR, "Unable to read sector data (%s)", m_lastSystemErrorText.c_str());
      SetLastError(block.errorCode);
      // A gzip image names its own fault (cut short, CRC, length, garbage).
      return StopOnError("Unable to read sectors", gzipSource ? block.errorText : std::string());
    }
    const ULONGLONG chunks = (block.count + kChunkSectors - 1) / kChunkSectors;
    const ULONGLONG blockOffset = done * sectorSize;
    size_t blockBytes = 0;
    std::vector<Piece> pieces;
    for (ULONGLONG i = 0; i < chunks; ++i) {
      // A cancel can stop in the middle of a block, but not before its first chunk. The chunks
      // already digested are still handed over below, so the checksum and the written data keep
      // the same length.
      if (i > 0 && cancel->load()) break;
      if (!collect(false)) return writeFailed();
      if (!cancel->load()) report();
      const ULONGLONG count = std::min(kChunkSectors, block.count - i * kChunkSectors);
      Log(DISK_LOG_TRACE, "Reading sector data [startsector:%llu, numsectors:%llu, sectorsize:%llu]...",
          (ull)(block.start + i * kChunkSectors), (ull)count, (ull)sectorSize);
      // Needed although the sizes were checked earlier: a gzip trailer gives the length modulo 4
      // GiB, so a 5 GiB image passes the first check as 1 GiB. This stops the copy before it runs
      // past the end of the drive.
      if (m_destinationIsDrive && done + count > available) {
        release();
        ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR,
                  "available sectors on destination device is less than requested (%llu < %llu)", (ull)available,
                  (ull)(done + count));
        SetLastError(ERROR_DISK_FULL);
        return StopOnError(StrFormat("The destination is too small for the source (%llu < %llu sectors)",
                                     (ull)available, (ull)(done + count)));
      }
      Log(DISK_LOG_TRACE, "Writing sector data [startsector:%llu, numsectors:%llu, sectorsize:%llu]...", (ull)done,
          (ull)count, (ull)sectorSize);
      const size_t bytes = static_cast<size_t>(count * sectorSize);
      BYTE* data = block.data.data() + i * chunkBytes;
      const size_t before = static_cast<size_t>(i * chunkBytes);
      // The real bytes in this chunk. With 70000 bytes produced and chunks of 65536, chunk 0 has
      // 65536, chunk 1 has 4464 and a chunk after that would have 0.
      const size_t produced = block.produced > before ? std::min(block.produced - before, bytes) : 0;
      // Spreads the compressed bytes of a block evenly over its chunks so the percentage moves
      // smoothly. From 1000 to 1800 over 4 chunks gives 1200, 1400, 1600 and 1800. Multiplying
      // before dividing keeps the last one exact.
      Reached reached{done + count, gzipSource ? takenBefore + (block.position - takenBefore) * (i + 1) / chunks : 0};
      m_writeSum.bytes += bytes;
      digestWritten(data, produced, bytes);
      if (m_destinationGzip) {
        DWORD consumed = 0;
        // Everything the file grew by since the last range, its header too.
        const ULONGLONG offset = behind.queuedEnd;
        if (!GzipWrapper::Write(m_destination, data, static_cast<DWORD>(bytes), &consumed) || consumed != bytes)
          return writeFailed();
        done += count;
        m_sectorsCopied = done;
        // The compressor holds back what it is still working on: the range
        // written now counts the chunks whose compressed form it holds.
        reached.sectors = std::min(done, CompressorInputWrittenOut() / sectorSize);
        if (!QueueFlush(&behind, offset, GrownSince(m_destination, offset), reached)) return writeFailed();
      } else {
        // Only noted here; the whole block goes to the writer in a single call after the loop.
        pieces.push_back(Piece{done * sectorSize, bytes, reached});
        blockBytes += bytes;
        done += count;
        m_sectorsCopied = done;
      }
    }
    if (gzipSource) takenBefore = block.position;
    // With a writer the buffer moves to it and returns to the reader through collect. With a
    // compressor the data has been consumed by now, and the buffer goes straight back.
    if (writer && blockBytes > 0) {
      inFlight.push_back(std::move(pieces));
      if (!writer->Write(std::move(block.data), blockBytes, blockOffset)) return writeFailed();
    } else {
      reader.Recycle(std::move(block.data));
    }
  }
  // Ends the reader thread before ReadEnded is asked from this one.
  reader.Stop();
  if (gzipSource && !cancel->load() && !ReadEnded()) {
    release();
    SetLastError(ERROR_INVALID_DATA);
    return StopOnError("The GZip image was not read to its end");
  }
  // Every block handed over is written, also after a cancel.
  if (writer) {
    // Lets the writer complete its queue, then collect(true) takes back the remaining blocks and
    // queues their ranges. The error test inside collect catches a failure in the last block.
    writer->Finish();
    if (!collect(true)) return writeFailed();
  }
  release();
  // The compressor's last blocks, on their way like the chunks before them.
  if (m_destinationGzip && !cancel->load()) {
    const ULONGLONG offset = behind.queuedEnd;
    if (!GzipWrapper::Flush(m_destination)) {
      SetSystemError();
      return StopOnError("Unable to finish GZip file");
    }
    // The remainder is queued in chunk-sized ranges so that the flush window still applies. If the
    // file grew by 150000 bytes and a chunk is 65536, the ranges are 65536, 65536 and 18928.
    // Nothing is queued when the file did not grow.
    const ULONGLONG end = offset + GrownSince(m_destination, offset);
    for (ULONGLONG from = offset; from < end; from += chunkBytes)
      if (!QueueFlush(&behind, from, std::min(chunkBytes, end - from), Reached{done, 0})) return writeFailed();
  }
  // The rest on its way to the device, each step shown once it is there.
  if (!cancel->load() && !FinishWrites(&behind, report)) return writeFailed();
  // A gzip image is shown by its compressed bytes, all taken once the last
  // chunk is on the device.
  if (gzipSource && !cancel->load()) report();
  // Also needed after a cancel, because m_writeSum.digest is read just below.
  endDigester();
  // No chunk was padded, so the bytes read and the bytes written are the same and share one
  // digest.
  if (!sourceDigestTaken) sourceDigest = m_writeSum.digest;
  if (gzipSource) {
    AdoptInflatedDigest(sourceDigest);
  } else {
    m_readSum.bytes = sourceBytes;
    m_readSum.digest = sourceDigest;
  }
  // Handed over before HexDigest is called on m_writeSum.digest below, as is the copy for the
  // source.
  if (m_destinationGzip) AdoptCompressorInputDigest(m_writeSum.digest);
  // Each of the three sums gets its HexDigest call before its Text is read, here as in
  // VerifyDestination and ReadDeviceSectors. Keep that order.
  m_readSum.digest.HexDigest();
  m_writeSum.digest.HexDigest();
  auto both = [this](const std::string& line) {
    Log(DISK_LOG_STEP, "%s", line.c_str());
    ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "%s", line.c_str());
  };
  both(StrFormat("Control Read: %lld bytes. MD5Sum:%s", (long long)m_readSum.bytes, m_readSum.digest.Text().c_str()));
  both(
      StrFormat("Control Write: %lld bytes. MD5Sum:%s", (long long)m_writeSum.bytes, m_writeSum.digest.Text().c_str()));
  *written = done;
  return true;
}

// Reads an uncompressed destination back and compares it. A gzip destination is left out: its file
// holds compressed bytes, which cannot match the digest of the sectors written.
bool CDiskEngine::VerifyWrite(ULONGLONG sectorCount, ULONGLONG sectorSize, DiskProgress* progress,
                              std::atomic<bool>* cancel) {
  if (!m_destinationGzip && !cancel->load()) {
    if (!VerifyDestination(sectorCount, sectorSize, progress, cancel)) return false;
  }
  if (m_sourceGzip)
    Log(DISK_LOG_STEP, "  GUnZip: read:%llu / written:%llu", (ull)CompressedBytesRead(), (ull)InflatedBytes());
  if (m_destinationGzip)
    Log(DISK_LOG_STEP, "  GZip: read:%llu / written:%llu", (ull)CompressorInputBytes(), (ull)CompressedBytesWritten());
  Log(DISK_LOG_STEP, "All sectors written successfullly %s", "");
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "All sectors written successfullly %s", "");
  return true;
}

// Reads `sectorCount` sectors from sector 0 into `sum`, with progress in
// `phase`, until done or cancelled: a reader thread keeps a few blocks in
// flight (through `directFd` past the page cache when it is not -1) while
// this thread digests chunk by chunk. False when a read failed.
bool CDiskEngine::ReadWholeSectors(int fd, int directFd, ULONGLONG sectorCount, ULONGLONG sectorSize, ControlSum* sum,
                                   const char* phase, DiskProgress* progress, std::atomic<bool>* cancel) {
  // The phase name does more than label the progress: "checking" also changes the wording and adds
  // a debug line to the log file.
  const bool checking = strcmp(phase, "checking") == 0;
  int last = -1;
  std::string timing;
  auto show = [&](ULONGLONG done) {
    int percent = static_cast<int>(done * 100 / sectorCount);
    int before = last;
    UpdateProgress(progress, phase, percent, &last, &timing);
    if (last != before) {
      const char* word = checking ? "Checking" : "Processing";
      Log(DISK_LOG_DETAIL, "%s sector %llu/%llu (%d%%)%s %s...", word, (ull)done, (ull)sectorCount, percent,
          timing.c_str(), "");
      if (checking)
        ImagerLog(&g_LogDisk, IMAGER_LOG_DEBUG, "%s sector %llu/%llu (%d%%)%s %s...", word, (ull)done, (ull)sectorCount,
                  percent, timing.c_str(), "");
    }
  };
  // Nothing to read is a success. The test must come before the first show, which divides by
  // sectorCount.
  if (sectorCount == 0 || cancel->load()) return true;
  // The start is shown before anything is read.
  show(0);

  const ULONGLONG chunkBytes = kChunkSectors * sectorSize;
  const ULONGLONG blockSectors = std::max<ULONGLONG>(1, kIoBlockBytes / chunkBytes) * kChunkSectors;
  ULONGLONG position = 0;
  ReadAhead reader(kReadAheadBlocks, [&](ReadAheadBlock* block) {
    block->start = position;
    if (position >= sectorCount) {
      block->end = true;
      return;
    }
    block->count = std::min(blockSectors, sectorCount - position);
    const size_t bytes = static_cast<size_t>(block->count * sectorSize);
    block->data.resize(bytes);
    size_t got = 0;
    // False is an error, while reaching the end of the file is a success with `got` below `bytes`.
    // The last error is stored in the block because this runs on the reader thread and the report
    // is made on the other one.
    if (!ReadPast(directFd, fd, block->data.data(), bytes, position * sectorSize, &got)) {
      block->ok = false;
      block->errorCode = GetLastError();
      block->errorText = ErrorCodeText(block->errorCode);
      return;
    }
    // Only clears what a reused buffer still held. The sum below counts `produced` bytes, so an
    // image of 1000 bytes is digested as 1000 and not as 1024.
    if (got < bytes) memset(block->data.data() + got, 0, bytes - got);
    block->produced = got;
    position += block->count;
  });

  ULONGLONG done = 0;
  while (done < sectorCount && !cancel->load()) {
    ReadAheadBlock block = reader.Next();
    if (block.end && block.ok) break;
    if (!block.ok) {
      show(done);
      Log(DISK_LOG_TRACE, "Reading sector data [startsector:%llu, numsectors:%llu, sectorsize:%llu]...",
          (ull)block.start, (ull)std::min(kChunkSectors, sectorCount - block.start), (ull)sectorSize);
      reader.Stop();
      m_lastSystemErrorText = block.errorText;
      SetLastError(block.errorCode);
      Log(DISK_LOG_ERROR, "Unable to read sector data (%s)", m_lastSystemErrorText.c_str());
      return false;
    }
    const ULONGLONG chunks = (block.count + kChunkSectors - 1) / kChunkSectors;
    for (ULONGLONG i = 0; i < chunks; ++i) {
      if (i > 0 && cancel->load()) break;
      // Shown before the chunk is counted, so this function stays below 100 percent; the
      // "finishing" step of the caller shows that.
      show(done);
      const ULONGLONG count = std::min(kChunkSectors, block.count - i * kChunkSectors);
      Log(DISK_LOG_TRACE, "Reading sector data [startsector:%llu, numsectors:%llu, sectorsize:%llu]...", (ull)done,
          (ull)count, (ull)sectorSize);
      const size_t before = static_cast<size_t>(i * chunkBytes);
      const size_t bytes = static_cast<size_t>(count * sectorSize);
      const size_t produced = block.produced > before ? std::min(block.produced - before, bytes) : 0;
      if (sum) {
        sum->bytes += produced;
        sum->digest.Update(block.data.data() + before, produced);
      }
      done += count;
    }
    reader.Recycle(std::move(block.data));
  }
  return true;
}

// Compares length and MD5 of what the device returns with m_writeSum, which includes the zeros
// padding the last sector. It needs the writes to be complete, as FinishWrites leaves them. It
// returns true on a cancel as well.
bool CDiskEngine::VerifyDestination(ULONGLONG sectorCount, ULONGLONG sectorSize, DiskProgress* progress,
                                    std::atomic<bool>* cancel) {
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Checking destination device [total bytes written: %llu, numsectors: %llu...",
            (ull)m_writeSum.bytes, (ull)sectorCount);
  // Read back from the device, not from the page cache: through a direct
  // reader where the device offers one or the file system allows it; what
  // cannot be read so (an unaligned tail, a file system without direct
  // I/O) is read after the cached pages were dropped.
  int direct = m_devices->OpenUncachedReader(m_destination, sectorCount * sectorSize);
  // The device's own uncached reader is preferred. If both ways fail, `direct` stays negative and
  // reading goes through m_destination.
  if (direct < 0) direct = OpenDirect(m_destination, false);
  // Drops only pages already written to the device. The fdatasync in FinishWrites has to come
  // first, or dirty pages would stay and be compared with themselves.
  posix_fadvise(m_destination, 0, 0, POSIX_FADV_DONTNEED);
  bool read =
      ReadWholeSectors(m_destination, direct, sectorCount, sectorSize, &m_checkSum, "checking", progress, cancel);
  if (direct >= 0) ::close(direct);
  if (!read) return StopOnError("Unable to read sectors on dest device");
  m_checkSum.digest.HexDigest();
  // A cancelled read has digested only a part, which would look like a difference.
  if (cancel->load()) return true;
  // What was read back must be what was written, byte for byte.
  if (m_checkSum.bytes != m_writeSum.bytes || m_checkSum.digest.Text() != m_writeSum.digest.Text()) {
    ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR,
              "Control Check differs from Control Write: %lld bytes (%s) read back, %lld bytes (%s) written",
              (long long)m_checkSum.bytes, m_checkSum.digest.Text().c_str(), (long long)m_writeSum.bytes,
              m_writeSum.digest.Text().c_str());
    SetLastError(ERROR_CRC);
    return StopOnError("The data read back from the destination differs from the data written");
  }
  return true;
}

// Copies file to file in one loop on this thread, until the source ends. sectorCount serves the
// log and the progress base, not as a limit, so an image file is copied to its exact last byte
// without padding.
bool CDiskEngine::CopyFileSectors(ULONGLONG sectorCount, ULONGLONG sectorSize, DiskProgress* progress,
                                  std::atomic<bool>* cancel) {
  Log(DISK_LOG_STEP, "Starting copying %llu sectors [size:%llu]...", (ull)sectorCount, (ull)sectorSize);
  // Progress is measured in bytes taken from the source file. For a gzip source that is the
  // compressed size, known exactly while the inflated size is not.
  const ULONGLONG total = m_sourceGzip ? m_sourceFileBytes : sectorCount * sectorSize;
  ULONGLONG bytesRead = 0, bytesWritten = 0;
  int last = -1;
  std::string timing;
  const size_t room = static_cast<size_t>(kChunkSectors * sectorSize);
  if (m_chunk.size() < room) m_chunk.resize(room);
  // As in the copy onto a drive, the progress follows what the device has taken.
  WriteBehind behind;
  auto report = [&] {
    ULONGLONG taken = behind.flushed.taken;
    int percent = total ? static_cast<int>(std::min<ULONGLONG>(taken * 100 / total, 100)) : 0;
    int before = last;
    UpdateProgress(progress, "writing", percent, &last, &timing);
    if (last != before)
      Log(DISK_LOG_DETAIL, "Processing sector %llu/%llu (%d%%)%s...", (ull)(taken / sectorSize), (ull)sectorCount,
          percent, timing.c_str());
  };
  auto writeFailed = [&] {
    SetSystemError();
    return StopOnError("Unable to write sector");
  };
  while (!cancel->load()) {
    report();
    size_t got = 0;
    if (m_sourceGzip) {
      DWORD inflated = 0;
      if (!GzipWrapper::Read(m_source, m_chunk.data(), static_cast<DWORD>(room), &inflated)) {
        m_lastSystemErrorText = GzipErrorText();
        SetLastError(ERROR_INVALID_DATA);
        return StopOnError("Unable to read sector", GzipErrorText());
      }
      got = inflated;
    } else {
      ssize_t n;
      // Reads on from the current position and may return less than asked for; the loop goes on
      // with what it got, and only 0 bytes mean the end.
      do n = ::read(m_source, m_chunk.data(), room);
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        SetLastErrorFromErrno();
        SetSystemError();
        return StopOnError("Unable to read sector");
      }
      got = static_cast<size_t>(n);
    }
    if (got == 0) break;
    bytesRead += got;
    bool ok;
    // Taken before the write, so the range covers everything this write adds. A compressor that
    // keeps its input adds nothing, and the range is then empty.
    const ULONGLONG offset = behind.queuedEnd;
    if (m_destinationGzip) {
      DWORD consumed = 0;
      ok = GzipWrapper::Write(m_destination, m_chunk.data(), static_cast<DWORD>(got), &consumed) && consumed == got;
    } else {
      ok = WriteFull(m_destination, m_chunk.data(), got);
    }
    if (!ok) return writeFailed();
    bytesWritten += got;
    Reached reached;
    // A final part of a sector counts as a whole one: 1300 bytes are 3 sectors of 512.
    reached.sectors = (bytesWritten + sectorSize - 1) / sectorSize;
    reached.taken = m_sourceGzip ? CompressedBytesRead() : bytesRead;
    if (!QueueFlush(&behind, offset, GrownSince(m_destination, offset), reached)) return writeFailed();
  }
  if (!cancel->load() && !FinishWrites(&behind, report)) return writeFailed();
  m_sectorsCopied = (bytesWritten + sectorSize - 1) / sectorSize;
  Log(DISK_LOG_STEP, "All sectors written successfullly [total bytes read/Written: %llu/%llu]", (ull)bytesRead,
      (ull)bytesWritten);
  return true;
}

// Reads the source through into m_readSum and logs the result. The -1 passed on means no direct
// descriptor, so reading goes through the page cache. After a cancel the sum covers the part read
// so far.
bool CDiskEngine::ReadDeviceSectors(ULONGLONG sectorCount, ULONGLONG sectorSize, DiskProgress* progress,
                                    std::atomic<bool>* cancel) {
  Log(DISK_LOG_STEP, "Starting reading %llu sectors with size:%llu [total:%llu]...", (ull)sectorCount, (ull)sectorSize,
      (ull)(sectorCount * sectorSize));
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Starting reading %llu sectors  with size:%llu [total:%llu]...",
            (ull)sectorCount, (ull)sectorSize, (ull)(sectorCount * sectorSize));
  if (!ReadWholeSectors(m_source, -1, sectorCount, sectorSize, &m_readSum, "reading", progress, cancel))
    return StopOnError("Unable to read sectors");
  m_readSum.digest.HexDigest();
  std::string line =
      StrFormat("Control Read: %lld bytes. MD5Sum:%s", (long long)m_readSum.bytes, m_readSum.digest.Text().c_str());
  Log(DISK_LOG_STEP, "%s", line.c_str());
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "%s", line.c_str());
  Log(DISK_LOG_STEP, "All sectors read successfullly [total bytes read: %llu]", (ull)m_readSum.bytes);
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "All sectors read  successfullly [total bytes read: %llu]",
            (ull)m_readSum.bytes);
  Log(DISK_LOG_STEP, "All sectors read successfullly %s", "");
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "All sectors read successfullly %s", "");
  return true;
}

// Reads a drive or image without writing anything and returns byte count and MD5 in `summary`. It
// shares OpenSource, the members and the callbacks with CreateDisk.
bool CDiskEngine::CheckDisk(const std::string& source, std::string* summary, std::atomic<bool>* cancel) {
  // Turned off whatever an earlier job used, so a gzip image is read as it lies on disk and the
  // checksum is that of the compressed file.
  m_sourceGzip = FALSE;
  m_destinationGzip = FALSE;
  m_errorText.clear();
  m_lastSystemErrorText.clear();
  Side src = ParseSide(source);
  const std::string srcText = DescribeSource(src, FALSE);
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Reading %s...", srcText.c_str());
  const DWORD startTick = TickCount();
  if (m_statusStart) m_statusStart(m_userData, "Disk creation started");
  Log(DISK_LOG_STEP, "Checking disk %s...", srcText.c_str());
  ULONGLONG requested = 0, sectorSize = 512;
  if (!OpenSource(&src, &requested, &sectorSize)) return false;
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Requested sectors: %llu, Total requested size: %llu", (ull)requested,
            (ull)(requested * sectorSize));
  DiskProgress progress;
  progress.startTick = TickCount();
  // The cap limits what is read of a drive; an image file is read whole.
  if (src.isDrive) ApplyMaxCopySize(&requested, sectorSize);
  if (!ReadDeviceSectors(requested, sectorSize, &progress, cancel)) return false;
  *summary = StrFormat("Total bytes read: %llu\n Checksum: %s", (ull)m_readSum.bytes, m_readSum.digest.Text().c_str());
  // The summary has been filled in by now and, after a cancel, describes only what was read until
  // then. The caller has to check its flag before using it as the checksum of the whole.
  if (cancel->load()) {
    Log(DISK_LOG_STEP, "Disk checking cancelled");
    if (m_statusEnd) m_statusEnd(m_userData, "Disk checking cancelled");
    return true;
  }
  int last = -1;
  std::string timing;
  UpdateProgress(&progress, "finishing", 100, &last, &timing);
  Log(DISK_LOG_STEP, "%s checked", source.c_str());
  if (m_statusEnd)
    m_statusEnd(m_userData, StrFormat("Disk checking sucesssfull [%u seconds]", (TickCount() - startTick) / 1000));
  CloseHandles();
  if (m_statusEnd) m_statusEnd(m_userData, "Disk checking ended");
  return true;
}
