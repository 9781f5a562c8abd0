// The folder scanner: lists the files and folders that match one or more masks, breadth-first,
// optionally through every subfolder, and reports each match through events. It can run as a thread
// that hands its events to the main thread, or be called directly; FindFiles is the direct form.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "creator/files/thread.h"
#include "platform/files.h"

namespace qbcd {

// Local time as days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

using TFileFoundEvent = std::function<void(const std::string& name, const platform::FindData& searchRec)>;
using TFileFinderTextEvent = std::function<void(const std::string& text)>;
using TFileFinderFinishedEvent = std::function<void(int64_t filesFound, int64_t foldersFound, TDateTime elapsed)>;

class TFileFinder : public TThread {
 public:
  TFileFinder() = default;
  ~TFileFinder() override;

  // One or more masks separated by ";", each a folder path followed by a file mask (C:\Data\*.exe).
  std::string Masks;
  // Also search every subfolder that is neither hidden nor system, with the same file mask.
  bool Recursive = true;
  bool FullPaths = true;
  // When FullPaths is false: files relative to the folder of a single mask, else bare names.
  bool RelativePaths = false;
  // Events run on the main thread, the finder waiting for each.
  bool Synchronized = false;

  TFileFoundEvent OnFileFound;
  TFileFoundEvent OnFolderFound;
  TFileFinderTextEvent OnScanFolder;
  TFileFinderFinishedEvent OnFinished;
  // Trace texts; without a handler they go to the platform's debug trace.
  TFileFinderTextEvent OnDebug;

  // The whole search, on the calling thread.
  void Start();
  // One folder mask: reports its matches and, when recursive, queues its subfolders.
  void ScanFolder(const std::string& mask);

  const std::deque<std::string>& Queue() const { return queue_; }
  const std::string& BaseMask() const { return baseMask_; }
  int64_t FilesFound() const { return filesFound_; }
  int64_t FoldersFound() const { return foldersFound_; }
  TDateTime StartTime() const { return startTime_; }
  TDateTime EndTime() const { return endTime_; }
  // The entry being reported.
  const std::string& CurrentName() const { return currentName_; }
  const platform::FindData& CurrentSearchRec() const { return currentSearchRec_; }

 protected:
  void Execute() override;
  virtual void FoundFile(const std::string& path, const platform::FindData& searchRec);
  virtual void FoundFolder(const std::string& path, const platform::FindData& searchRec);

 private:
  void QueueMasks();
  void NormaliseQueuedMasks();
  void ReportMatches(const std::string& mask, const std::string& folder,
                     const std::vector<platform::ListedEntry>& entries);
  void QueueSubfolders(const std::string& folder, const std::string& fileMask,
                       const std::vector<platform::ListedEntry>& entries);
  void SetCurrentName(const std::string& path, bool relative);
  void Report(const TFileFoundEvent& event, const platform::FindData& searchRec);
  void Deliver(const std::function<void()>& call);
  void Debug(const std::string& text);

  std::deque<std::string> queue_;
  std::string baseMask_;
  int64_t filesFound_ = 0;
  int64_t foldersFound_ = 0;
  TDateTime startTime_ = 0;
  TDateTime endTime_ = 0;
  std::string currentName_;
  platform::FindData currentSearchRec_;
  // Buffers reused from folder to folder and entry to entry.
  std::vector<platform::ListedEntry> entries_;
  std::string trace_;
  std::string path_;
};

// Gathers the names a finder reports.
class TFileFinderCollector {
 public:
  std::vector<std::string> Files;
  std::vector<std::string> Folders;

  void AddFile(const std::string& name, const platform::FindData& searchRec);
  void AddFolder(const std::string& name, const platform::FindData& searchRec);
};

// A synchronous search on the caller's thread: appends to Results the names of the files found (when
// CollectFiles), then those of the folders found (when CollectFolders), each group in report order.
void FindFiles(const std::string& masks, std::vector<std::string>& results, bool collectFiles, bool collectFolders,
               bool fullPaths, bool recursive, bool relativePaths);

}  // namespace qbcd
