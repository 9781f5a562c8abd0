// The build pipeline's one object: where the deployment kit is, whether it is complete, and the
// ordered steps that turn its image into a customised, committed image and an ISO file. What differs
// between kinds of kit (paths, command lines, texts) comes from the kind's description (kit_kind.h),
// recognised once for each kit folder.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "creator/kit/architecture.h"
#include "creator/kit/boot_files.h"
#include "creator/kit/build_output.h"
#include "creator/kit/kit_kind.h"

namespace qbcd {

enum class TAIKAction : uint8_t { aaMount, aaPrepare, aaUnmount, aaCreateISO };

using TAIKLogEvent = std::function<void(const std::string&)>;

// The Windows AIK's own tables (kinds/windows_aik.cpp).
extern const char* const AIKToolPaths[3];
extern const char* const AIKToolFallbackPaths[3];
extern const char* const AIKToolNames[3];
extern const char* const AIKBootFiles[8];

// What one run of a tool came to.
struct TToolRun {
  bool Started = false;
  bool TimedOut = false;
  uint32_t ExitCode = 0;
};

// Starts CommandLine in WorkingDir and waits for it at most TimeoutMs; a tool still running then is
// ended. Output lines go to OnOutput where the platform captures them.
TToolRun RunProcess(const std::string& WorkingDir, const std::string& CommandLine, uint32_t TimeoutMs = 1000000,
                    const std::function<void(const std::string&)>& OnOutput = {});

class TAutomatedInstallationKit {
 public:
  TAutomatedInstallationKit();
  ~TAutomatedInstallationKit();
  TAutomatedInstallationKit(const TAutomatedInstallationKit&) = delete;
  TAutomatedInstallationKit& operator=(const TAutomatedInstallationKit&) = delete;

  std::string AIKPath;
  TAIKArchitecture Architecture = TAIKArchitecture::archX86;
  // The certificate the CD's UEFI boot files are signed for.
  TBootFiles BootFiles = TBootFiles::bf2011;
  std::string WorkPath;
  std::string ImageName;
  bool Prepared = false;
  TAIKLogEvent OnLog;
  // How long one tool may run before it is ended; tests shorten it.
  uint32_t ToolTimeoutMs = 1000000;
  // What the build makes once the image is committed, in this order: the ISO file unless changed.
  std::vector<std::unique_ptr<IBuildOutput>> Outputs;

  // The kind of the kit in AIKPath (the first kind for a folder that holds none).
  TKitKind Kind() const { return Description().Kind; }
  const TKitKindDescription& Description() const;
  // The kit's name for a tool, e.g. "imagex.exe"; empty for a tool this kind of kit does not have.
  std::string ToolName(TAIKTool Tool) const;
  std::string ExpandArchitecture(const std::string& Path) const;
  // The architectures whose Windows PE this kit has (its kind's image path for each), x86 first.
  std::vector<TAIKArchitecture> AvailableArchitectures() const;
  // Where the kit keeps the Windows PE image of Arch (a full path; the file may be missing).
  std::string ImageFile(TAIKArchitecture Arch) const;
  // Keeps Architecture when the kit has it; else x86 when the kit has it, else amd64.
  void ChooseArchitecture();
  // An amd64 CD with the kit's UEFI boot image gets a UEFI El Torito entry beside the BIOS one.
  bool BootsUefi() const;
  // An amd64 CD whose kit has its EFI boot image for the 2023 certificate: its image is expected to
  // carry the boot files for 2023, so they may be chosen.
  bool Offers2023BootFiles() const;
  // Where the kit keeps its EFI boot image for the 2023 certificate for Architecture (a full path;
  // the file may be missing).
  std::string BootImage2023File() const;
  // Empty for a tool this kind of kit does not have.
  std::string ToolPath(TAIKTool Tool) const;
  bool ToolExists(TAIKTool Tool) const;
  // True when this kind of kit has the tool (the current kit has nothing that prepares an image).
  bool HasTool(TAIKTool Tool) const;
  bool PrerequisitesFulfilled() const;
  // One line per pair of entries in the folders this CD is built from (the tools' folders and the
  // architecture's folder with everything below it) whose names differ only in letter case. Such a
  // pair can only come from native copies onto a drive of a simulated machine; which of the two a
  // build would read is a matter of chance, so no build may start while one is there.
  std::vector<std::string> LetterCaseClashes() const;
  void Log(const std::string& Msg) const;

  std::string ISOPath() const;
  std::string AppsPath() const;
  std::string MountedAppsPath() const;
  std::string SystemHivePath() const;
  std::string SoftwareHivePath() const;
  std::string DefaultHivePath() const;
  std::string UserHivePath() const;
  // The key under which the image's system hive is loaded while the image is prepared.
  static std::string ImageSystemKey();

  bool PrepareImage();
  // False when the image was not prepared, or when a step before the outputs failed (the hives
  // stayed loaded, the preparation or the commit failed, the committed image could not be put into
  // the ISO tree): the build stops there, its image discarded. An output that could not be written
  // shows in BuildFailed.
  bool CompleteImage();
  // Ends a prepared build that cannot go on: the hives are unloaded and the mounted image is
  // discarded, never committed. Line says why.
  void AbandonImage(const std::string& Line);
  // True when the current build failed first at a tool that failed, was ended at its time-out or
  // could not start.
  bool ToolFailed() const { return failure_ == TFailure::fToolFailed; }
  // True when anything of the current build failed: a tool, a copy, a hive, a registry write, or a
  // step of the run around the pipeline that reported it here.
  bool BuildFailed() const { return failure_ != TFailure::fNone; }
  // Logs Line and marks the current build failed; false.
  bool Fail(const std::string& Line);

  void DeletePreviousFiles();
  // False, with a log line naming the file, when a boot file that the kit has could not be copied.
  bool CopyBootFiles();
  bool CopyBootFile(const std::string& Source, const std::string& Destination);
  // With the 2023 boot files chosen: the mounted image's EFI boot image becomes the CD's, and its
  // boot manager goes to the working folder (WorkBootManager2023) for a USB stick's
  // \EFI\Boot\bootx64.efi. False, with a log line, when the image has not got them.
  bool TakeBootFiles2023();
  // False, with a log line, when the tool failed, was ended at its time-out or could not start.
  bool RunTool(TAIKAction Action);
  // False, with a log line per hive, when a hive could not be loaded.
  bool LoadHives();
  void UnloadHives();
  bool UpdateBootImage();

  std::string MountArguments() const;
  std::string PrepareArguments() const;
  std::string UnmountArguments() const;
  std::string CreateISOArguments() const;
  std::string DiscardArguments() const;

 private:
  std::string WorkFolder() const;
  std::string KitFolder() const;
  // A tool's path in the kit's folders for Tools, its first choice or its fallback.
  std::string ToolCandidate(TAIKTool Tool, TAIKArchitecture Tools, bool Fallback) const;
  std::string ArgumentsOf(TAIKAction Action) const;
  std::string WithWorkFolder(const std::string& Arguments) const;
  void LocateKit();
  TToolRun RunKitTool(TAIKTool Tool, const std::string& Arguments);
  // Logs what a tool that failed said, and why it failed; false then.
  bool ReportToolRun(TAIKTool Tool, const TToolRun& Run);
  void DiscardMount();
  bool DiscardLeftoverMount();
  bool CreateWorkFolders();
  bool WriteCacheSetting();
  bool HivesUnloaded();
  bool StopPreparation(const std::string& Line);
  bool RefuseLetterCaseClashes();
  bool Refuse2023BootFilesOfX86();
  bool CopyImageFile(const std::string& From, const std::string& Destination);

  // The kit folder whose kind was recognised last, and its kind.
  mutable std::string recognisedFolder_;
  mutable const TKitKindDescription* recognisedKind_ = nullptr;
  // The last lines the running tool printed besides its progress.
  std::deque<std::string> toolSaid_;
  // What failed first in the current build, the one failure state of a run.
  enum class TFailure : uint8_t { fNone, fStepFailed, fToolFailed };
  void NoteFailure(TFailure Failure);
  TFailure failure_ = TFailure::fNone;
};

}  // namespace qbcd
