// What the imagers' windows do, without a window: the state a page keeps
// while its operation runs (read by the window's timer), the drive-list
// rules, and the operations themselves (Build master, Duplicate, Export and
// Check, the lite edition's creation) as plain calls that run on a worker
// thread and give back the messages the window shows on its own thread.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "imager/blockdevices.h"
#include "imager/diskdevices.h"
#include "imager/embedded.h"
#include "imager/exportmanifest.h"

// The captions of the imagers' boxes.
constexpr const char* kCaptionQuestion = "PivodaImagerGUI";
constexpr const char* kCaptionInformation = "Information";
constexpr const char* kCaptionError = "Error";
constexpr const char* kCaptionLite = "PivodaImagerLite";

enum class MessageIcon { Information, Warning, Error };

struct ImagerMessage {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::Information;
};

enum class OperationOutcome { Done, Cancelled, Reinsert, Failed };

struct OperationResult {
  OperationOutcome outcome = OperationOutcome::Failed;
  std::string errorText;
  std::vector<ImagerMessage> messages;  // shown in order, on the GUI thread
};

// The process's USB drives: listing and the engine share one drive table.
CBlockDeviceDrives& ImagerDrives();

// Shared between a page's worker and the GUI thread: the worker writes, the
// window's timer reads and shows what changed.
class COperationMonitor {
 public:
  enum : int { kIdle = 1, kRunning = 2 };
  std::atomic<int> state{kIdle};
  std::atomic<bool> cancel{true};
  std::atomic<int> percent{0};
  int messageLevel = 2;

  void SetStatus(const std::string& text);
  std::string Status() const;
  // Grows with every status change.
  unsigned StatusSerial() const { return m_serial.load(); }
  bool Running() const { return state.load() == kRunning; }
  // Start of an operation: running, not cancelled, status empty, 0 %.
  void Begin();
  // End of an operation: idle, cancel flag set, 0 %, status empty.
  void End();
  // Seconds since Begin.
  unsigned ElapsedSeconds() const;

 private:
  mutable std::mutex m_mutex;
  std::string m_status;
  std::atomic<unsigned> m_serial{0};
  std::atomic<long long> m_startSeconds{0};
};

// How a page's engine callbacks log.
struct CallbackStyle {
  bool logProgress = true;   // "MAIN" at 60 the progress text
  bool logStatusEnd = true;  // "MAIN" at 50 the closing text
  bool logLogLines = true;   // "MAIN" at 50 the engine's log lines shown
};

// The engine's callbacks for one page: status and progress into the monitor.
struct EngineCallbackTarget {
  COperationMonitor* monitor = nullptr;
  CallbackStyle style;
  // Duplicate: the destination's own percent; the monitor gets `overall()`.
  std::atomic<int>* ownPercent = nullptr;
  std::function<int()> overall;
};
class CDiskEngine;
std::unique_ptr<CDiskEngine> MakePageEngine(EngineCallbackTarget* target, IDiskDevices* devices);

// The drive list refresh: the position to select in `drives` after a new
// listing, keeping the drive index selected before (0: none); the first
// drive when it is gone; -1 for an empty list.
int SelectAfterRefresh(const std::vector<CDriveInfo>& drives, DWORD rememberedIndex);
const CDriveInfo* FindDriveByIndex(const std::vector<CDriveInfo>& drives, DWORD driveIndex);
// "E:" of the drive's letter; the device node where it has none.
std::string DriveShortName(const CDriveInfo& drive);
// The drive letter text the engine takes: the first letter, or a blank.
std::string DriveLetterText(const CDriveInfo& drive);

// The question before an image is written onto a drive: the image's name
// and its version, the word "version" left out when it has none.
std::string BuildConfirmationText(const std::string& driveText, const std::string& image, const std::string& version);

// Build master: write the embedded (or a chosen) image onto a drive.
class CBuildMasterLogic {
 public:
  explicit CBuildMasterLogic(IDiskDevices* devices) : m_devices(devices) {}
  // Writes out the embedded image of `module` (empty: the running program)
  // and reads its description; the image path stays empty without one.
  void Init(const std::string& module);
  // A file chosen by hand; false (with the message) when it does not exist.
  bool ChooseImage(const std::string& path, ImagerMessage* message);
  bool HasImage() const { return !m_imagePath.empty(); }
  const std::string& ImagePath() const { return m_imagePath; }
  const EmbeddedImageInfo& Info() const { return m_info; }
  std::string Description() const;
  // The written-out image, deleted at exit.
  const std::string& WrittenOutImage() const { return m_info.imagePath; }
  bool CanCreate(bool idle, bool driveSelected) const { return idle && driveSelected && HasImage(); }
  // Names the image that will be written: the embedded one's title and
  // version, or the chosen file's name.
  std::string ConfirmationText(const std::string& driveText) const;
  // The worker: writes the image onto `drive`.
  OperationResult Run(const CDriveInfo& drive, const std::string& driveText, bool eject, COperationMonitor* monitor);

 private:
  IDiskDevices* m_devices;
  EmbeddedImageInfo m_info;
  std::string m_imagePath;
};

// The texts of the image-writing outcome shared by both editions.
OperationResult WriteImageOntoDrive(IDiskDevices* devices, const CDriveInfo& drive, const std::string& driveText,
                                    const std::string& imagePath, BOOL imageGzip, bool eject,
                                    COperationMonitor* monitor, std::atomic<bool>* runningFlag);

// Export and Check.
struct ExportRequest {
  CDriveInfo source;
  std::string sourceText;
  std::string folder;
  bool noGzip = true;
  bool checkOnly = false;
  std::string liteProgram;  // the lite program's path when it exists
};
// The exported image's path: "pivoda" or "pivoda.gz" in the folder.
std::string ExportImagePath(const std::string& folder, bool noGzip);
// Where PivodaImagerLite lies beside the program, or why it is missing.
std::string LiteProgramText(const std::string& programFolder, bool* exists);
std::string ExportConfirmationText(const ExportRequest& request);
bool CanExport(bool idle, bool sourceSelected, const std::string& folder, bool checkOnly);
OperationResult RunExport(const ExportRequest& request, COperationMonitor* monitor, IDiskDevices* devices);

// Duplicate: one source drive onto several destinations at once.
class CDuplicateLogic {
 public:
  struct Destination {
    CDriveInfo drive;
    std::atomic<int> percent{0};
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    EngineCallbackTarget target;
  };
  explicit CDuplicateLogic(IDiskDevices* devices) : m_devices(devices) {}
  // The destinations offered for a source: every drive but the source.
  static std::vector<CDriveInfo> DestinationsFor(const std::vector<CDriveInfo>& drives, DWORD sourceIndex);
  static bool CanDuplicate(bool idle, bool sourceSelected, size_t ticked) {
    return idle && sourceSelected && ticked > 0;
  }
  static std::string ConfirmationText(const std::string& sourceText, const std::vector<CDriveInfo>& destinations);
  // Sets up one record per destination and starts the page's operation.
  void Begin(const CDriveInfo& source, const std::vector<CDriveInfo>& destinations, COperationMonitor* monitor);
  size_t Count() const { return m_destinations.size(); }
  Destination& At(size_t i) { return *m_destinations[i]; }
  // The worker of destination `i`; marks it done at the end.
  OperationResult RunDestination(size_t i, bool eject);
  // The mean percent of all destinations.
  int OverallPercent() const;
  bool AllDone() const;
  void Cancel(size_t i) { m_destinations[i]->cancel = true; }
  void CancelAll();

 private:
  IDiskDevices* m_devices;
  COperationMonitor* m_monitor = nullptr;
  CDriveInfo m_source;
  std::vector<std::unique_ptr<Destination>> m_destinations;
};

// PivodaImagerLite: the exported image lying beside the program.
class CLiteLogic {
 public:
  explicit CLiteLogic(IDiskDevices* devices) : m_devices(devices) {}
  // Finds "pivoda" (raw) or "pivoda.gz" in the folder and reads its
  // manifest. False with the message when an image lies there without one.
  bool Init(const std::string& programFolder, ImagerMessage* fatal);
  bool ChooseImage(const std::string& path, ImagerMessage* message);
  bool HasImage() const { return !m_imagePath.empty(); }
  const std::string& ImagePath() const { return m_imagePath; }
  bool ImageGzip() const { return m_gzip; }
  const ExportManifest& Manifest() const { return m_manifest; }
  bool HasManifest() const { return m_hasManifest; }
  std::string Description() const;
  // False (with the message) when the manifest's size is above the drive's.
  bool CheckImageFitsDrive(const CDriveInfo& drive, ImagerMessage* message) const;
  // Names "Pivoda" and the manifest's version, when it has one.
  std::string ConfirmationText(const std::string& driveText) const;
  // Reads the image whole and compares its size and MD5 with the
  // manifest's; false with the message when they differ (or on cancel).
  bool CheckImageMatchesManifest(COperationMonitor* monitor, ImagerMessage* message) const;
  // The worker: checks the image against the manifest, then writes it.
  OperationResult Run(const CDriveInfo& drive, const std::string& driveText, bool eject, COperationMonitor* monitor);

 private:
  IDiskDevices* m_devices;
  std::string m_imagePath;
  bool m_gzip = false;
  bool m_hasManifest = false;
  ExportManifest m_manifest;
};
