/*
 * Runs the imager's long operations (writing an image onto a drive, exporting, checking,
 * duplicating) and builds the texts and results shown for them. Each engine reports through the
 * callbacks here into an EngineCallbackTarget and on to a COperationMonitor, which carries status,
 * percent and the cancel flag. The outcome comes back as an OperationResult, where an engine
 * failure is tested before a cancellation. Exports are staged in a private folder and moved into
 * place at the end; a lite image with a manifest is checked against it before it is written. A
 * monitor needs Begin before it is used again, since End leaves its cancel flag set.
 */
#include "imager/imageroperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "imager/diskengine.h"
#include "imager/imagerlog.h"
#include "imager/md5digest.h"
#include "platform/winerror.h"

namespace {

// Follows symbolic links and takes anything but a folder as existing. Every failure of stat counts
// as missing, so a file behind a folder that may not be searched is reported as absent too.
bool PathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Both kinds of slash separate, so "images\a/b.gz" gives "b.gz". A path that ends in a separator
// gives an empty name.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void LogEngineFailure(const CDiskEngine& engine) {
  ImagerLog(&g_LogMain, IMAGER_LOG_ERROR, "%s", engine.ErrorText().c_str());
  if (!engine.LastSystemErrorText().empty())
    ImagerLog(&g_LogMain, IMAGER_LOG_ERROR, "%s", engine.LastSystemErrorText().c_str());
}

ImagerMessage Message(std::string text, const char* caption, MessageIcon icon) {
  return ImagerMessage{std::move(text), caption, icon};
}

// The engine's four callbacks; the user data is an EngineCallbackTarget.
int OnStatusStart(void* userData, const std::string& text) {
  auto* target = static_cast<EngineCallbackTarget*>(userData);
  target->monitor->SetStatus(text);
  return 0;
}

// A null progress counts as 0 percent. Without ownPercent the engine's figure is the monitor's;
// with it, several engines share one monitor and each must go through its own field.
void OnProgress(void* userData, const std::string& text, DiskProgress* progress) {
  auto* target = static_cast<EngineCallbackTarget*>(userData);
  target->monitor->SetStatus(text);
  if (target->style.logProgress) ImagerLog(&g_LogMain, IMAGER_LOG_DEBUG, "%s", text.c_str());
  const int percent = progress ? progress->percent : 0;
  if (target->ownPercent) {
    // Stored before overall() is asked, because in a duplication that function averages these same
    // fields: with the other destination at 60 and this one just risen to 40, the monitor gets 50.
    target->ownPercent->store(percent);
    target->monitor->percent = target->overall ? target->overall() : percent;
  } else {
    target->monitor->percent = percent;
  }
}

void OnStatusEnd(void* userData, const std::string& text) {
  auto* target = static_cast<EngineCallbackTarget*>(userData);
  if (target->style.logStatusEnd) ImagerLog(&g_LogMain, IMAGER_LOG_INFO, "%s", text.c_str());
}

void OnLog(void* userData, int level, const std::string& text) {
  auto* target = static_cast<EngineCallbackTarget*>(userData);
  // Higher levels are more detailed here: with a messageLevel of 2, a line of level 3 reaches
  // neither the status nor the log.
  if (level > target->monitor->messageLevel) return;
  target->monitor->SetStatus(text);
  if (target->style.logLogLines) ImagerLog(&g_LogMain, IMAGER_LOG_INFO, "%s", text.c_str());
}

}  // namespace

// The cast isn't checked at run time. It holds only while DefaultDiskDevices returns a
// CBlockDeviceDrives, so a change of that object's type must be followed here.
CBlockDeviceDrives& ImagerDrives() { return static_cast<CBlockDeviceDrives&>(DefaultDiskDevices()); }

void COperationMonitor::SetStatus(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = text;
  }
  // Raised once the text is stored, so the number doesn't run ahead of the status it announces.
  ++m_serial;
}

std::string COperationMonitor::Status() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_status;
}

void COperationMonitor::Begin() {
  SetStatus("");
  percent = 0;
  cancel = false;
  m_startSeconds = static_cast<long long>(time(nullptr));
  // Set last, so that whoever sees the running state finds the cancel flag lowered, the percent at
  // 0 and the start time of this run.
  state = kRunning;
}

void COperationMonitor::End() {
  state = kIdle;
  // Left raised on purpose while idle: work that still polls the flag stops, and Begin lowers it
  // for the next run.
  cancel = true;
  percent = 0;
  SetStatus("");
}

// Uses the wall clock, which can be set back during a run. A start at 1000 and a present time of
// 990 give -10, which is returned as 0 and not as the huge number the unsigned cast would make of
// it.
unsigned COperationMonitor::ElapsedSeconds() const {
  long long elapsed = static_cast<long long>(time(nullptr)) - m_startSeconds.load();
  return elapsed < 0 ? 0u : static_cast<unsigned>(elapsed);
}

// The target is handed over as a bare pointer and comes back as the user data of each callback, so
// it must outlive the engine. Callers here declare the target first, or keep it in a record that
// outlasts the engine.
std::unique_ptr<CDiskEngine> MakePageEngine(EngineCallbackTarget* target, IDiskDevices* devices) {
  return std::make_unique<CDiskEngine>(OnStatusStart, OnProgress, OnStatusEnd, OnLog, target, devices);
}

// Returns a row number, not a drive index, and -1 for an empty list. An index of 0 stands for
// nothing remembered. For drives with the indexes 1, 3 and 5, a remembered 3 gives row 1, while a
// remembered 7 that has since been unplugged falls back to row 0.
int SelectAfterRefresh(const std::vector<CDriveInfo>& drives, DWORD rememberedIndex) {
  if (drives.empty()) return -1;
  for (size_t i = 0; i < drives.size(); ++i)
    if (rememberedIndex != 0 && drives[i].driveIndex == rememberedIndex) return static_cast<int>(i);
  return 0;
}

// The pointer leads into the caller's vector and is good only until that vector is changed or
// refreshed. Null means that no drive has the index.
const CDriveInfo* FindDriveByIndex(const std::vector<CDriveInfo>& drives, DWORD driveIndex) {
  for (const CDriveInfo& drive : drives)
    if (drive.driveIndex == driveIndex) return &drive;
  return nullptr;
}

// Takes the first letter that is set, as in "E:", then the device path, and " :" when the drive
// has neither, so the text is never empty.
std::string DriveShortName(const CDriveInfo& drive) {
  for (const CDriveLetter& letter : drive.letters)
    if (letter.letter) return StrFormat("%c:", letter.letter);
  return drive.devicePath.empty() ? std::string(" :") : drive.devicePath;
}

// Gives a single space, not an empty string, for a drive without a letter. The engine gets this
// text beside the drive index as the target of CreateDisk.
std::string DriveLetterText(const CDriveInfo& drive) {
  for (const CDriveLetter& letter : drive.letters)
    if (letter.letter) return std::string(1, letter.letter);
  return " ";
}

// ---------------------------------------------------------------------------
// Build master and the lite edition's creation.

OperationResult WriteImageOntoDrive(IDiskDevices* devices, const CDriveInfo& drive, const std::string& driveText,
                                    const std::string& imagePath, BOOL imageGzip, bool eject,
                                    COperationMonitor* monitor, std::atomic<bool>* runningFlag) {
  OperationResult result;
  // The exchange tests and takes the flag in one step, so of two threads that arrive together only
  // one goes on. The refused one returns without clearing the flag, which belongs to the run in
  // progress.
  if (runningFlag->exchange(true)) {
    result.errorText = "A device creation is already running";
    return result;
  }
  EngineCallbackTarget target;
  target.monitor = monitor;
  std::unique_ptr<CDiskEngine> engine = MakePageEngine(&target, devices);
  bool reinsert = false;
  const bool ok = engine->CreateDisk(DriveLetterText(drive), drive.driveIndex, FALSE, imagePath, imageGzip,
                                     eject ? TRUE : FALSE, &monitor->cancel, &reinsert);
  if (!ok) LogEngineFailure(*engine);
  // Called after success and failure alike, and ahead of the messages, one of which tells the user
  // that the disk can be taken out.
  engine->CloseHandles();
  // A true return from CreateDisk doesn't by itself mean a finished device: it can also come with
  // a request to replug or after a cancel. Reinsert is tested before cancel, so a run with both
  // set asks for the replug. Only the last branch may report the device as created.
  if (!ok) {
    result.outcome = OperationOutcome::Failed;
    result.errorText = engine->ErrorText();
    result.messages.push_back(Message(engine->ErrorText(), kCaptionQuestion, MessageIcon::Error));
  } else if (reinsert) {
    result.outcome = OperationOutcome::Reinsert;
    result.messages.push_back(Message(StrFormat("GPT/MBR needed to be fully erased on '%s'. Please unplug and replug "
                                                "it and do the same action again",
                                                driveText.c_str()),
                                      kCaptionInformation, MessageIcon::Warning));
  } else if (monitor->cancel.load()) {
    result.outcome = OperationOutcome::Cancelled;
    result.messages.push_back(Message(StrFormat("Device creation '%s' has been cancelled", driveText.c_str()),
                                      kCaptionInformation, MessageIcon::Warning));
  } else {
    result.outcome = OperationOutcome::Done;
    result.messages.push_back(
        Message(StrFormat("Device created '%s' in %u seconds.", driveText.c_str(), monitor->ElapsedSeconds()),
                kCaptionInformation, MessageIcon::Information));
    if (eject)
      result.messages.push_back(
          Message("Disk ejected. You can now remove it from its location", kCaptionQuestion, MessageIcon::Information));
  }
  *runningFlag = false;
  return result;
}

namespace {
// One flag for each caller of WriteImageOntoDrive: a second build master run is refused while the
// first is active, but it doesn't hold up a lite run, and the other way round.
std::atomic<bool> g_buildRunning{false};
std::atomic<bool> g_liteRunning{false};
}  // namespace

// A module without an embedded image is a normal case: it is logged at INFO, and the image path
// stays empty until ChooseImage sets one.
void CBuildMasterLogic::Init(const std::string& module) {
  std::string error;
  if (!PrepareEmbeddedImage(module, &m_info, &error))
    ImagerLog(&g_LogMain, IMAGER_LOG_INFO, "No embedded image: %s", error.c_str());
  m_imagePath = PathExists(m_info.imagePath) ? m_info.imagePath : std::string();
}

namespace {

// An image file chosen by hand: it becomes the image when it exists.
bool ChooseExistingImage(const std::string& path, std::string* imagePath, ImagerMessage* message) {
  if (PathExists(path)) {
    *imagePath = path;
    return true;
  }
  // A wrong choice also drops the image chosen before, so a later run can't write a file the user
  // believes to have replaced.
  imagePath->clear();
  if (message) *message = Message(StrFormat("File '%s' doesn't exist", path.c_str()), kCaptionLite, MessageIcon::Error);
  return false;
}

}  // namespace

bool CBuildMasterLogic::ChooseImage(const std::string& path, ImagerMessage* message) {
  return ChooseExistingImage(path, &m_imagePath, message);
}

std::string CBuildMasterLogic::Description() const {
  return StrFormat("Image name:%s [Version:%s / Build date:%s]", m_info.title.c_str(), m_info.version.c_str(),
                   m_info.buildDate.c_str());
}

std::string BuildConfirmationText(const std::string& driveText, const std::string& image, const std::string& version) {
  // An image without a version (a file chosen by hand, a manifest without
  // one) is named without the word.
  if (version.empty())
    return StrFormat("Do you confirm you want to create a %s bootable device on '%s' from 'Image: %s ?", "Pivoda",
                     driveText.c_str(), image.c_str());
  return StrFormat("Do you confirm you want to create a %s bootable device on '%s' from 'Image: %s / version: %s ?",
                   "Pivoda", driveText.c_str(), image.c_str(), version.c_str());
}

std::string CBuildMasterLogic::ConfirmationText(const std::string& driveText) const {
  // The test for an empty path keeps "no embedded image" and "no image chosen" from passing as a
  // match. The embedded image is named by its title and version; a file chosen by hand, such as
  // "/tmp/a.img", appears as "a.img" without a version.
  const bool embedded = !m_info.imagePath.empty() && m_imagePath == m_info.imagePath;
  const std::string image = embedded ? m_info.title : BaseName(m_imagePath);
  const std::string version = embedded ? m_info.version : std::string();
  return BuildConfirmationText(driveText, image, version);
}

OperationResult CBuildMasterLogic::Run(const CDriveInfo& drive, const std::string& driveText, bool eject,
                                       COperationMonitor* monitor) {
  // The first FALSE says that the image isn't gzip: this path hands the engine raw images only,
  // whatever the file's name ends in.
  return WriteImageOntoDrive(m_devices, drive, driveText, m_imagePath, FALSE, eject, monitor, &g_buildRunning);
}

// ---------------------------------------------------------------------------
// Export and Check.

namespace {

// The text of the current errno, as the engine words system errors.
std::string ErrnoText() { return FormatErrorText(SetLastErrorFromErrno()); }

bool Rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// Writes a file's data and size out to its disk; false with errno set.
bool SyncPath(const std::string& path, bool directory) {
  // A file is opened without following a symbolic link, so what gets synced is the staged file
  // itself. For a folder, O_DIRECTORY makes the open fail on anything else.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : O_NOFOLLOW));
  if (fd < 0) return false;
  int rc;
  do rc = fsync(fd);
  while (rc != 0 && errno == EINTR);
  // close may change errno, and callers build their error text from it, so the value left by fsync
  // is put back afterwards.
  int saved = errno;
  close(fd);
  errno = saved;
  return rc == 0;
}

// The files of one export are made in a private folder inside the export
// folder and moved into place together once all of them are complete, so
// that the export folder holds either the earlier export, untouched, or the
// new one, never pieces of both. A failed or cancelled export takes its
// folder away with it.
class CExportStaging {
 public:
  // Covers each way out of RunExport, early returns included. After an explicit Discard it finds
  // an empty path and does nothing.
  ~CExportStaging() { Discard(); }

  // False with errno set when the folder cannot be made.
  bool Create(const std::string& folder) {
    m_folder = folder;
    // The staging folder lies inside the export folder so that both are on one file system: rename
    // fails across file systems, and Commit moves files by rename alone. The leading dot keeps the
    // folder out of plain listings.
    std::string pattern = JoinPath(folder, std::string(".") + kExportBaseName + "-export-XXXXXX");
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer with its
    // own terminator. m_path is set only after success, which leaves Discard nothing to remove
    // when the folder couldn't be made.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return false;
    m_path = name.data();
    return true;
  }
  std::string Path(const std::string& name) const { return JoinPath(m_path, name); }
  // A text about the staged files, naming the places they are meant for.
  std::string Unstaged(std::string text) const {
    // With the export folder "/mnt/out", the text "/mnt/out/.x-export-Ab12Cd/x.gz" becomes
    // "/mnt/out/x.gz". Each pass shortens the text, so the loop ends. The test of m_path is needed
    // because an empty string is found at position 0 every time and the loop would run forever.
    for (size_t at; !m_path.empty() && (at = text.find(m_path)) != std::string::npos;)
      text.replace(at, m_path.size(), m_folder);
    return text;
  }

  // Puts the staged `names` into the export folder in place of every file
  // of `replaced` there; on failure everything goes back as it was.
  bool Commit(const std::vector<std::string>& names, const std::vector<std::string>& replaced, std::string* error) {
    // The contents go to disk before any file is moved. Otherwise a power loss after the renames
    // could leave the final names on files whose data was never written, with the earlier export
    // gone.
    for (const std::string& name : names)
      if (!SyncPath(Path(name), false)) {
        *error = StrFormat("Unable to write '%s' to disk (%s)", JoinPath(m_folder, name).c_str(), ErrnoText().c_str());
        return false;
      }
    // The files to be replaced are kept inside the staging folder: they can be renamed back while
    // the commit is open, and Discard deletes them with the folder once the new export stands.
    const std::string earlier = Path(".earlier");
    if (mkdir(earlier.c_str(), 0700) != 0) {
      *error = StrFormat("Unable to create '%s' (%s)", Unstaged(earlier).c_str(), ErrnoText().c_str());
      return false;
    }
    std::vector<std::string> setAside, placed;
    // New files must leave before the old ones return, since both may bear the same name. If the
    // old "x.gz" came back first, it would overwrite the new one, and the other loop would then
    // carry it off into staging. Both lists hold only renames that succeeded, so nothing is moved
    // that wasn't moved before.
    auto undo = [&] {
      for (const std::string& name : placed) Rename(JoinPath(m_folder, name), Path(name));
      for (const std::string& name : setAside) Rename(JoinPath(earlier, name), JoinPath(m_folder, name));
    };
    for (const std::string& name : replaced) {
      const std::string path = JoinPath(m_folder, name);
      // lstat looks at the entry itself, so a symbolic link of that name is set aside as a link
      // and its target stays untouched. A name that doesn't exist is passed over, as on a first
      // export.
      struct stat st {};
      // A folder of that name is not an earlier export's file: left alone.
      if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      if (!Rename(path, JoinPath(earlier, name))) {
        *error = StrFormat("Unable to replace '%s' (%s)", path.c_str(), ErrnoText().c_str());
        undo();
        return false;
      }
      setAside.push_back(name);
    }
    for (const std::string& name : names) {
      const std::string path = JoinPath(m_folder, name);
      // A folder that was left alone above under one of the new names makes this rename fail; the
      // undo then restores the files set aside.
      if (!Rename(Path(name), path)) {
        *error = StrFormat("Unable to move the new '%s' into place (%s)", path.c_str(), ErrnoText().c_str());
        undo();
        return false;
      }
      placed.push_back(name);
    }
    // Renames are entries in the folder, so they last through a power loss only once the folder
    // itself is synced. By now the new files are in place, so a failure is logged and the commit
    // still counts as done.
    if (!SyncPath(m_folder, true))
      ImagerLog(&g_LogMain, IMAGER_LOG_ERROR, "Unable to write the folder '%s' to disk (%s)", m_folder.c_str(),
                ErrnoText().c_str());
    return true;
  }

  // Removes the staging folder with whatever it still holds.
  void Discard() {
    // Guards a second call and an object whose Create failed. After a successful Commit, what is
    // removed here includes the earlier export's files.
    if (m_path.empty()) return;
    std::error_code ec;
    // This form reports a failure through ec instead of throwing, which matters because the
    // destructor comes through here too.
    std::filesystem::remove_all(m_path, ec);
    if (ec) ImagerLog(&g_LogMain, IMAGER_LOG_ERROR, "Unable to remove '%s' (%s)", m_path.c_str(), ec.message().c_str());
    m_path.clear();
  }

 private:
  std::string m_folder;
  std::string m_path;
};

}  // namespace

std::string ExportImagePath(const std::string& folder, bool noGzip) {
  return JoinPath(folder, noGzip ? std::string(kExportBaseName) : std::string(kExportBaseName) + ".gz");
}

// Returns either the program's path or a sentence saying that it wasn't found; only *exists tells
// the two apart, so the caller must look at it before using the text as a path.
std::string LiteProgramText(const std::string& programFolder, bool* exists) {
  const std::string path = JoinPath(programFolder, kLiteProgramFile);
  *exists = PathExists(path);
  if (*exists) return path;
  return StrFormat("'%s' not found in '%s' directory", kLiteProgramFile, "PivodaImager");
}

std::string ExportConfirmationText(const ExportRequest& request) {
  if (request.checkOnly)
    return StrFormat("Do you confirm you want to %s device '%s' ?", "check", request.sourceText.c_str());
  return StrFormat("Do you confirm you want to %s device from '%s' to '%s' ?", "export", request.sourceText.c_str(),
                   ExportImagePath(request.folder, request.noGzip).c_str());
}

// A check writes no files and so needs no folder. An idle page and a selected source are required
// for both actions.
bool CanExport(bool idle, bool sourceSelected, const std::string& folder, bool checkOnly) {
  return idle && sourceSelected && (!folder.empty() || checkOnly);
}

OperationResult RunExport(const ExportRequest& request, COperationMonitor* monitor, IDiskDevices* devices) {
  OperationResult result;
  EngineCallbackTarget target;
  target.monitor = monitor;
  // The engine's log lines still show as status during an export or a check, but they aren't
  // copied into the log.
  target.style.logLogLines = false;
  std::unique_ptr<CDiskEngine> engine = MakePageEngine(&target, devices);
  // The engine takes the source as text, so drive number 2 is passed as "2" to both CheckDisk and
  // CreateDisk.
  const std::string sourceText = StrFormat("%d", request.source.driveNumber);

  if (request.checkOnly) {
    std::string summary;
    if (engine->CheckDisk(sourceText, &summary, &monitor->cancel)) {
      // CheckDisk can return true after a cancel as well, so the flag decides between the two
      // outcomes. A cancelled check still shows the summary it reached.
      const bool cancelled = monitor->cancel.load();
      result.outcome = cancelled ? OperationOutcome::Cancelled : OperationOutcome::Done;
      result.messages.push_back(Message(cancelled ? "Disk checking cancelled\n" + summary : summary,
                                        kCaptionInformation,
                                        cancelled ? MessageIcon::Warning : MessageIcon::Information));
    } else {
      LogEngineFailure(*engine);
      result.errorText = engine->ErrorText();
      result.messages.push_back(Message(engine->ErrorText(), kCaptionQuestion, MessageIcon::Error));
    }
    engine->CloseHandles();
    return result;
  }

  const std::string image = ExportImagePath(request.folder, request.noGzip);
  const std::string imageName = BaseName(image);
  const std::string manifestName = std::string(kExportBaseName) + "." + kManifestExtension;
  const std::string zipName = std::string(kExportBaseName) + ".zip";
  const std::string zipPath = JoinPath(request.folder, zipName);
  // Logs the text, marks the shared result as failed and returns a copy of it, so that a caller
  // can leave in one statement. The half-made files go with the staging object as the function
  // returns.
  auto fail = [&](const std::string& text) {
    ImagerLog(&g_LogMain, IMAGER_LOG_ERROR, "%s", text.c_str());
    result.outcome = OperationOutcome::Failed;
    result.errorText = text;
    result.messages.push_back(Message(text, kCaptionQuestion, MessageIcon::Error));
    return result;
  };
  CExportStaging staging;
  std::string error;
  if (!staging.Create(request.folder))
    return fail(StrFormat("Unable to create image file \"%s\" -- (%s)", image.c_str(), ErrnoText().c_str()));

  const std::string stagedImage = staging.Path(imageName);
  bool reinsert = false;
  // The target is a file, so -1 is passed where a drive index would stand, and the drive number
  // takes the place of an image path as the source. The export is written under its staged name,
  // which leaves an earlier image untouched for as long as the copy runs.
  bool ok = engine->CreateDisk(stagedImage, static_cast<DWORD>(-1), request.noGzip ? FALSE : TRUE, sourceText, FALSE,
                               FALSE, &monitor->cancel, &reinsert);
  if (!ok) LogEngineFailure(*engine);
  ExportManifest manifest;
  manifest.date = ManifestDateNow();
  // Size and digest are those of the uncompressed image, also for a gzip export: CLiteLogic
  // compares them with the bytes it gets after inflating.
  manifest.originalSize = engine->ReadControlSum().bytes;
  manifest.md5sum = engine->ReadControlSum().digest.Text();
  manifest.compressedSize = request.noGzip ? 0 : engine->CompressorInputBytes();
  // The image must be whole on disk before it is described and zipped.
  if (!engine->CloseHandles() && ok) {
    // A copy that went well still fails when closing does. If CreateDisk had already failed, this
    // branch is skipped, so its error is the one reported.
    ok = false;
    result.errorText = engine->ErrorText().empty() ? "Unable to finish the image file" : engine->ErrorText();
  }
  if (!ok || monitor->cancel.load()) {
    // A partial image is no export: it goes with its folder, and the earlier
    // export stays as it was.
    if (!ok) {
      // Still empty when CreateDisk itself failed; a text from the failed close is kept. Staged
      // paths are then rewritten, because the user would look in vain for a folder that is about
      // to be removed.
      if (result.errorText.empty()) result.errorText = engine->ErrorText();
      result.errorText = staging.Unstaged(result.errorText);
      result.messages.push_back(Message(result.errorText, kCaptionQuestion, MessageIcon::Error));
    } else {
      result.outcome = OperationOutcome::Cancelled;
      result.messages.push_back(Message(StrFormat("Device export '%s' has been cancelled", request.sourceText.c_str()),
                                        kCaptionInformation, MessageIcon::Warning));
    }
    staging.Discard();
    return result;
  }

  // An image without its manifest cannot be written by the lite edition: no export.
  if (!WriteExportManifest(staging.Path(manifestName), manifest, &error)) return fail(staging.Unstaged(error));

  std::vector<std::string> files = {stagedImage, staging.Path(manifestName)};
  // The lite program is an extra in the zip: without it the export goes on with the image and the
  // manifest.
  if (PathExists(request.liteProgram)) files.push_back(request.liteProgram);
  monitor->SetStatus("Zipping destination file...");
  ImagerLog(&g_LogMain, IMAGER_LOG_DEBUG, "Zipping destination file...");
  monitor->percent = 50;
  const bool zipped = ZipFiles(staging.Path(zipName), files, &error);
  // Without its zip the export is the image and the manifest; an earlier
  // zip, which holds another image, goes all the same.
  std::vector<std::string> names = {imageName, manifestName};
  if (zipped) names.push_back(zipName);
  // Kept apart from error, which may hold the reason the zip failed and is still needed for the
  // message further down.
  std::string commitError;
  // Both image names are listed, raw and gzip, so that a change of format takes the other image
  // away. Were an earlier raw file left beside a new ".gz", CLiteLogic::Init, which looks for the
  // raw name first, would pair the old image with the new manifest.
  if (!staging.Commit(names, {kExportBaseName, std::string(kExportBaseName) + ".gz", manifestName, zipName},
                      &commitError))
    return fail(commitError);
  // A missing zip doesn't undo the export: the image and manifest are in place, so the outcome is
  // Done, with the zip's error in errorText and in a message.
  result.outcome = OperationOutcome::Done;
  if (zipped) {
    monitor->SetStatus("Zip successfull");
    ImagerLog(&g_LogMain, IMAGER_LOG_DEBUG, "Zip successfull");
    monitor->percent = 100;
    result.messages.push_back(
        Message(StrFormat("Zip file '%s' created in %u seconds.", zipPath.c_str(), monitor->ElapsedSeconds()),
                kCaptionInformation, MessageIcon::Information));
  } else {
    result.errorText = staging.Unstaged(error);
    result.messages.push_back(
        Message(StrFormat("Unable to create zip file '%s' (%s)", zipPath.c_str(), result.errorText.c_str()),
                kCaptionError, MessageIcon::Error));
  }
  return result;
}

// ---------------------------------------------------------------------------
// Duplicate.

std::vector<CDriveInfo> CDuplicateLogic::DestinationsFor(const std::vector<CDriveInfo>& drives, DWORD sourceIndex) {
  std::vector<CDriveInfo> destinations;
  for (const CDriveInfo& drive : drives)
    if (drive.driveIndex != sourceIndex) destinations.push_back(drive);
  return destinations;
}

std::string CDuplicateLogic::ConfirmationText(const std::string& sourceText,
                                              const std::vector<CDriveInfo>& destinations) {
  std::string names;
  for (const CDriveInfo& drive : destinations) names += (names.empty() ? "" : ",") + DriveShortName(drive);
  return StrFormat("Do you confirm you want to duplicate device '%s' to '%s' ?", sourceText.c_str(), names.c_str());
}

void CDuplicateLogic::Begin(const CDriveInfo& source, const std::vector<CDriveInfo>& destinations,
                            COperationMonitor* monitor) {
  m_monitor = monitor;
  m_source = source;
  // Destroys the records of the last run, whose targets and cancel flags the engines use by
  // pointer. Begin may therefore be called only after each earlier RunDestination has returned.
  m_destinations.clear();
  for (const CDriveInfo& drive : destinations) {
    // Each record has its own allocation, so the pointers to its target, percent and cancel flag
    // stay good while the vector grows.
    auto record = std::make_unique<Destination>();
    record->drive = drive;
    record->target.monitor = monitor;
    // With all switches off, the engines that share this monitor leave progress, end and log lines
    // out of the log.
    record->target.style = CallbackStyle{false, false, false};
    record->target.ownPercent = &record->percent;
    // Captures this, so the logic object must stay where it is for as long as an engine may report
    // progress.
    record->target.overall = [this] { return OverallPercent(); };
    m_destinations.push_back(std::move(record));
  }
  monitor->Begin();
}

int CDuplicateLogic::OverallPercent() const {
  if (m_destinations.empty()) return 0;
  int sum = 0;
  for (const auto& record : m_destinations) sum += record->percent.load();
  // Whole-number average: destinations at 100, 50 and 50 give 200 / 3 = 66. One that stopped early
  // keeps its last percent and holds the figure down. The test for an empty list above prevents a
  // division by zero.
  return sum / static_cast<int>(m_destinations.size());
}

// Done means returned, not succeeded: a failed or cancelled destination counts as well. With no
// destinations the answer is true.
bool CDuplicateLogic::AllDone() const {
  for (const auto& record : m_destinations)
    if (!record->done.load()) return false;
  return true;
}

// Each engine polls the flag in its own record, so raising the monitor's flag alone wouldn't stop
// any of them. The monitor is null until the first Begin.
void CDuplicateLogic::CancelAll() {
  for (const auto& record : m_destinations) record->cancel = true;
  if (m_monitor) m_monitor->cancel = true;
}

// Works on record i alone and reads only m_source and m_monitor besides, so the destinations can
// be run side by side. Begin must have been called, and i must be below the number of
// destinations, as it isn't checked.
OperationResult CDuplicateLogic::RunDestination(size_t i, bool eject) {
  Destination& record = *m_destinations[i];
  OperationResult result;
  const std::string letterText = DriveLetterText(record.drive);
  const std::string name = DriveShortName(record.drive);
  {
    std::unique_ptr<CDiskEngine> engine = MakePageEngine(&record.target, m_devices);
    bool reinsert = false;
    const bool ok =
        engine->CreateDisk(letterText, record.drive.driveIndex, FALSE, StrFormat("%d", m_source.driveNumber), FALSE,
                           eject ? TRUE : FALSE, &record.cancel, &reinsert);
    if (!ok) {
      LogEngineFailure(*engine);
      result.errorText = engine->ErrorText();
      result.messages.push_back(Message(engine->ErrorText(), kCaptionQuestion, MessageIcon::Error));
    } else if (reinsert) {
      result.outcome = OperationOutcome::Reinsert;
      const std::string text = StrFormat(
          "GPT/MBR needed to be fully erased on '%s'. Please unplug and replug it and do the same action again",
          name.c_str());
      ImagerLog(&g_LogMain, IMAGER_LOG_INFO, "%s", text.c_str());
      result.messages.push_back(Message(text, kCaptionInformation, MessageIcon::Warning));
    } else if (record.cancel.load()) {
      result.outcome = OperationOutcome::Cancelled;
      result.messages.push_back(Message(StrFormat("Device duplication to '%s' has been cancelled", name.c_str()),
                                        kCaptionInformation, MessageIcon::Warning));
    } else {
      result.outcome = OperationOutcome::Done;
      result.messages.push_back(
          Message(StrFormat("Device duplicated in %u seconds.", m_monitor ? m_monitor->ElapsedSeconds() : 0u),
                  kCaptionInformation, MessageIcon::Information));
    }
    engine->CloseHandles();
  }
  // Set after the block above has destroyed the engine, so whoever sees AllDone turn true knows
  // that no engine still uses the records. It is set after a failure too; otherwise a single bad
  // drive would keep AllDone false for good.
  record.done = true;
  return result;
}

// ---------------------------------------------------------------------------
// PivodaImagerLite.

bool CLiteLogic::Init(const std::string& programFolder, ImagerMessage* fatal) {
  // The raw image is preferred, and the ".gz" is looked for only when it is missing. m_gzip
  // records which was found and later decides how the image is read and written.
  m_imagePath = JoinPath(programFolder, kExportBaseName);
  m_gzip = false;
  if (!PathExists(m_imagePath)) {
    m_imagePath = JoinPath(programFolder, std::string(kExportBaseName) + ".gz");
    m_gzip = true;
  }
  // No image beside the program isn't fatal: Init succeeds with an empty path, and one can be
  // chosen by hand. An image without a usable manifest, in contrast, makes Init fail.
  if (!PathExists(m_imagePath)) {
    m_imagePath.clear();
    m_gzip = false;
    return true;
  }
  const std::string manifestPath = JoinPath(programFolder, std::string(kExportBaseName) + "." + kManifestExtension);
  if (!ReadExportManifest(manifestPath, &m_manifest)) {
    if (fatal)
      *fatal = Message(StrFormat("Manifest file '%s' doesn't exist. Unable to go further", manifestPath.c_str()),
                       kCaptionLite, MessageIcon::Error);
    return false;
  }
  // Without a digest the image could not be checked before it is written.
  const std::string fault = ManifestDigestFault(m_manifest);
  if (!fault.empty()) {
    if (fatal)
      *fatal = Message(
          StrFormat("Manifest file '%s' is not usable: %s. Unable to go further", manifestPath.c_str(), fault.c_str()),
          kCaptionLite, MessageIcon::Error);
    return false;
  }
  m_hasManifest = true;
  return true;
}

bool CLiteLogic::ChooseImage(const std::string& path, ImagerMessage* message) {
  // A file chosen by hand is written raw and has no manifest.
  m_hasManifest = false;
  // The old manifest described another image; cleared, its date, size and version no longer show
  // up in the description and the confirmation.
  m_manifest = ExportManifest();
  return ChooseExistingImage(path, &m_imagePath, message);
}

std::string CLiteLogic::Description() const {
  return StrFormat("Image name:%s [Size:%llu / Build date:%s]", "Pivoda",
                   static_cast<unsigned long long>(m_manifest.originalSize), m_manifest.date.c_str());
}

bool CLiteLogic::CheckImageFitsDrive(const CDriveInfo& drive, ImagerMessage* message) const {
  // Compares the uncompressed size, since that is what lands on the drive: a 2 GB gzip file that
  // inflates to 8 GB needs 8 GB. An exact fit is accepted.
  if (drive.size >= m_manifest.originalSize) return true;
  if (message)
    *message = Message(
        StrFormat("Source image (%s) is larger than destination device (%s) size: %llu > %llu", m_imagePath.c_str(),
                  FormatDriveListText(drive).c_str(), static_cast<unsigned long long>(m_manifest.originalSize),
                  static_cast<unsigned long long>(drive.size)),
        kCaptionLite, MessageIcon::Error);
  return false;
}

std::string CLiteLogic::ConfirmationText(const std::string& driveText) const {
  return BuildConfirmationText(driveText, "Pivoda", m_manifest.version);
}

bool CLiteLogic::CheckImageMatchesManifest(COperationMonitor* monitor, ImagerMessage* message) const {
  int fd = open(m_imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (message)
      *message = Message(StrFormat("Unable to open '%s'", m_imagePath.c_str()), kCaptionQuestion, MessageIcon::Error);
    return false;
  }
  GzipWrapper gzip;
  // A raw image needs no setup and passes at once. For gzip, OpenRead is tried only after Init has
  // succeeded, and a failure of either skips the read loop and ends as a read error below.
  bool ok = !m_gzip || (gzip.Init() && gzip.OpenRead(fd));
  // A gzip image is digested by its reader as it inflates: that digest is
  // the image's; only a raw image is digested here.
  if (ok && m_gzip) gzip.DigestCompressedInputOnThread();
  md5digest_t digest;
  ULONGLONG total = 0;
  std::vector<BYTE> buffer(1u << 20);
  monitor->SetStatus("Checking image against its manifest...");
  while (ok && !monitor->cancel.load()) {
    DWORD got = 0;
    if (m_gzip) {
      ok = gzip.Read(fd, buffer.data(), static_cast<DWORD>(buffer.size()), &got);
    } else {
      ssize_t n = read(fd, buffer.data(), buffer.size());
      ok = n >= 0;
      got = n > 0 ? static_cast<DWORD>(n) : 0;
    }
    // Zero bytes without an error is the end of the image. Together with the loop's condition this
    // gives three ways out: end, error and cancel, told apart after the files are closed.
    if (!ok || got == 0) break;
    if (!m_gzip) digest.Update(buffer.data(), got);
    total += got;
    // Without a size there is nothing to divide by, and the percent stays as it is. Otherwise 250
    // of 1000 bytes give 25; the cap holds the figure at 100 when the image turns out longer than
    // its manifest says.
    if (m_manifest.originalSize)
      monitor->percent = static_cast<int>(std::min<ULONGLONG>(100, total * 100 / m_manifest.originalSize));
  }
  // Why the read stopped: the gzip reader's own reason, or the system's.
  const std::string reason = m_gzip ? gzip.GzipErrorText() : std::string(strerror(errno));
  if (m_gzip) gzip.Close(fd);
  close(fd);
  // Back to zero, because the write that follows a good check counts its own percent from the
  // start.
  monitor->percent = 0;
  // Returns false without filling in the message, so a caller must look at the cancel flag before
  // it shows the text, as Run does.
  if (monitor->cancel.load()) return false;
  if (!ok) {
    if (message)
      *message = Message(StrFormat("Unable to read '%s' (%s)", m_imagePath.c_str(), reason.c_str()), kCaptionQuestion,
                         MessageIcon::Error);
    return false;
  }
  const std::string md5 = m_gzip ? gzip.InflatedDigest().Text() : digest.HexDigest();
  // Both must agree. The size alone would miss changed bytes; a file cut short fails on the size
  // as well as on the digest.
  if (total != m_manifest.originalSize || !SameDigest(md5, m_manifest.md5sum)) {
    if (message)
      *message = Message(StrFormat("Image '%s' doesn't match its manifest: size %llu, md5sum %s (manifest: size %llu, "
                                   "md5sum %s)",
                                   m_imagePath.c_str(), static_cast<unsigned long long>(total), md5.c_str(),
                                   static_cast<unsigned long long>(m_manifest.originalSize), m_manifest.md5sum.c_str()),
                         kCaptionLite, MessageIcon::Error);
    return false;
  }
  return true;
}

OperationResult CLiteLogic::Run(const CDriveInfo& drive, const std::string& driveText, bool eject,
                                COperationMonitor* monitor) {
  // Only the image found by Init has a manifest to check against; one chosen by hand goes straight
  // to writing. The check reads the whole image first, so a damaged one is refused before the
  // drive has been touched.
  if (m_hasManifest) {
    ImagerMessage message;
    if (!CheckImageMatchesManifest(monitor, &message)) {
      OperationResult result;
      if (monitor->cancel.load()) {
        result.outcome = OperationOutcome::Cancelled;
        result.messages.push_back(Message(StrFormat("Device creation '%s' has been cancelled", driveText.c_str()),
                                          kCaptionInformation, MessageIcon::Warning));
      } else {
        ImagerLog(&g_LogMain, IMAGER_LOG_ERROR, "%s", message.text.c_str());
        result.errorText = message.text;
        result.messages.push_back(message);
      }
      return result;
    }
  }
  return WriteImageOntoDrive(m_devices, drive, driveText, m_imagePath, m_gzip ? TRUE : FALSE, eject, monitor,
                             &g_liteRunning);
}
