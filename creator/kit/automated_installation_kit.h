// The build pipeline's one object: where the deployment kit is, whether it is complete, and the
// ordered steps that turn its image into a customised, committed image and an ISO file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qbcd {

enum class TAIKArchitecture : uint8_t { archX86, archAMD64, archIA64 };
enum class TAIKTool : uint8_t { atImageX, atPEImg, atOscdImg };
enum class TAIKAction : uint8_t { aaMount, aaPrepare, aaUnmount, aaCreateISO };

using TAIKLogEvent = std::function<void(const std::string&)>;

extern const char* const AIKArchitectureNames[3];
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
  std::string WorkPath;
  std::string ImageName;
  bool Prepared = false;
  TAIKLogEvent OnLog;
  // How long one tool may run before it is ended; tests shorten it.
  uint32_t ToolTimeoutMs = 1000000;

  std::string ExpandArchitecture(const std::string& Path) const;
  std::string ToolPath(TAIKTool Tool) const;
  bool ToolExists(TAIKTool Tool) const;
  bool PrerequisitesFulfilled() const;
  void Log(const std::string& Msg) const;

  std::string ISOPath() const;
  std::string AppsPath() const;
  std::string MountedAppsPath() const;
  std::string SystemHivePath() const;
  std::string SoftwareHivePath() const;
  std::string DefaultHivePath() const;
  std::string UserHivePath() const;

  bool PrepareImage();
  bool CompleteImage();
  // True when a tool of the current build failed, was ended at its time-out or could not start.
  bool ToolFailed() const { return toolFailed_; }

  void DeletePreviousFiles();
  void CopyBootFiles();
  void CopyBootFile(const std::string& Source, const std::string& Destination);
  void RunTool(TAIKAction Action);
  void LoadHives();
  void UnloadHives();
  void UpdateBootImage();

  std::string MountArguments() const;
  std::string PrepareArguments() const;
  std::string UnmountArguments() const;
  std::string CreateISOArguments() const;

 private:
  std::string WorkFolder() const;
  std::string KitFolder() const;
  std::string ArgumentsOf(TAIKAction Action) const;
  void ReportToolRun(TAIKTool Tool, const TToolRun& Run);
  void DiscardMount();

  bool toolFailed_ = false;
};

// Copies a folder to Destination with the shell; when Destination is already a folder the content
// is merged into it instead of nesting a second copy inside.
void CopyFolderMerging(const std::string& From, const std::string& Destination);
// One shell copy with no questions and no error dialogs.
void ShellCopy(const std::string& From, const std::string& Destination);

}  // namespace qbcd
