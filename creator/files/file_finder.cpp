/*
 * Runs a breadth-first search over a queue of folder masks. Start splits Masks at ";" and
 * normalises each mask, then scans the queue's front until the queue is empty; each scan reports
 * the folder's matches and appends its subfolders at the back. Matches are named by SetCurrentName
 * and reach the handlers through Deliver, which calls them directly, or on the main thread when
 * Synchronized. Handlers can read the counters, the current name and its find data while an event
 * runs.
 */
#include "creator/files/file_finder.h"

#include <chrono>
#include <iterator>

#include "base/text_rules.h"
#include "creator/files/file_names.h"
#include "platform/platform.h"
#include "platform/winerror.h"

namespace qbcd {
namespace {

// Whole days since 1899-12-30, plus the time of day divided by 86400000, the milliseconds in a
// day: 1900-01-01 at noon gives 2 + 0.5 = 2.5.
TDateTime Now() {
  using namespace std::chrono;
  const platform::LocalTime now = platform::Clock().Now();
  const sys_days date = year{now.Year} / month{static_cast<unsigned>(now.Month)} / day{static_cast<unsigned>(now.Day)};
  const sys_days epoch = year{1899} / December / day{30};
  const double milliseconds = ((now.Hour * 60.0 + now.Minute) * 60.0 + now.Second) * 1000.0 + now.Millisecond;
  return static_cast<double>((date - epoch).count()) + milliseconds / 86400000.0;
}

bool IsDotEntry(const std::string& name) {
  return name == "." || name == "..";
}

bool IsFolder(const platform::FindData& entry) {
  return (entry.Attributes & platform::kFileAttributeDirectory) != 0;
}

bool IsHiddenOrSystem(const platform::FindData& entry) {
  return (entry.Attributes & (platform::kFileAttributeHidden | platform::kFileAttributeSystem)) != 0;
}

// "D:" alone means the drive's root; a folder path ending in "\" means all of its entries.
std::string NormalisedMask(std::string mask) {
  if (mask.size() == 2 && mask[1] == ':') mask += '\\';
  if (!mask.empty() && mask.back() == '\\') mask += "*.*";
  return mask;
}

}  // namespace

TFileFinder::~TFileFinder() {
  WaitFor();
}

void TFileFinder::Start() {
  Debug("TFileFinder.Start.0");
  startTime_ = Now();
  filesFound_ = 0;
  foldersFound_ = 0;
  QueueMasks();
  NormaliseQueuedMasks();
  // Relative names need one base folder, so they are available only when Masks held a single mask.
  baseMask_ = queue_.size() == 1 ? queue_.front() : "";
  // Breadth-first: scans append at the back, and the front is copied and popped only after its
  // scan, so it stays the current mask while it is scanned.
  while (!queue_.empty()) {
    const std::string mask = queue_.front();
    Deliver([&] {
      if (OnScanFolder) OnScanFolder(mask);
    });
    ScanFolder(mask);
    queue_.pop_front();
  }
  endTime_ = Now();
  Deliver([&] {
    if (OnFinished) OnFinished(filesFound_, foldersFound_, endTime_ - startTime_);
  });
}

void TFileFinder::QueueMasks() {
  std::string rest = Masks;
  Debug("TFileFinder.Start.1");
  // Each ";" ends one mask: "C:\A\*.exe;D:" queues "C:\A\*.exe", then "D:". A trailing ";" or an
  // empty Masks leaves an empty last mask.
  for (size_t cut = rest.find(';'); cut != std::string::npos; cut = rest.find(';')) {
    queue_.push_back(rest.substr(0, cut));
    rest.erase(0, cut + 1);
  }
  Debug("TFileFinder.Start.2");
  queue_.push_back(rest);
  Debug("TFileFinder.Start.3");
}

void TFileFinder::NormaliseQueuedMasks() {
  for (std::string& mask : queue_) mask = NormalisedMask(mask);
}

// Each folder is read once: its matches are reported and its subfolders queued from one listing.
// The listing, the trace and the path of each entry are built in buffers the whole search reuses,
// since a search meets tens of thousands of entries and each would otherwise cost allocations.
void TFileFinder::ScanFolder(const std::string& mask) {
  const std::string folder = text_rules::ExtractFilePath(mask);
  Debug("TFileFinder.ScanFolder(" + mask + "): file scan started");
  platform::Files().ListFolder(mask, entries_);
  ReportMatches(mask, folder, entries_);
  Debug("TFileFinder.ScanFolder(" + mask + "): folder scan started");
  // The file part is kept for every level: from "C:\A\*.exe", a subfolder Sub is queued as
  // "C:\A\Sub\*.exe".
  if (Recursive) QueueSubfolders(folder, text_rules::ExtractFileName(mask), entries_);
}

void TFileFinder::ReportMatches(const std::string& mask, const std::string& folder,
                                const std::vector<platform::ListedEntry>& entries) {
  // The prefix is built once per folder; each match cuts the buffer back to traceLength and
  // appends its own name.
  trace_.assign("TFileFinder.ScanFolder(").append(mask).append("): file scan found ");
  const size_t traceLength = trace_.size();
  for (const platform::ListedEntry& listed : entries) {
    if (!listed.Matches) continue;
    const platform::FindData& entry = listed.Data;
    trace_.resize(traceLength);
    // The trace comes before the dot-entry test, so "." and ".." appear in it, although they are
    // never reported.
    Debug(trace_.append(entry.Name));
    if (IsDotEntry(entry.Name)) continue;
    path_.assign(folder).append(entry.Name);
    if (IsFolder(entry))
      FoundFolder(path_, entry);
    else
      FoundFile(path_, entry);
  }
}

void TFileFinder::QueueSubfolders(const std::string& folder, const std::string& fileMask,
                                  const std::vector<platform::ListedEntry>& entries) {
  // Subfolders come from the whole listing, matched or not, so "*.exe" still descends into every
  // folder; hidden and system folders are never entered.
  for (const platform::ListedEntry& listed : entries) {
    const platform::FindData& entry = listed.Data;
    if (IsFolder(entry) && !IsHiddenOrSystem(entry) && !IsDotEntry(entry.Name))
      queue_.push_back(folder + entry.Name + '\\' + fileMask);
  }
}

void TFileFinder::FoundFile(const std::string& path, const platform::FindData& searchRec) {
  SetCurrentName(path, RelativePaths);
  ++filesFound_;
  Report(OnFileFound, searchRec);
}

void TFileFinder::FoundFolder(const std::string& path, const platform::FindData& searchRec) {
  // Folders are never named relative to the base mask; only files are, when RelativePaths is set.
  SetCurrentName(path, false);
  ++foldersFound_;
  Report(OnFolderFound, searchRec);
}

// The name to report for Path, in the form the caller chose; a full path is copied into the name's
// own buffer, which keeps its room from entry to entry.
void TFileFinder::SetCurrentName(const std::string& path, bool relative) {
  if (FullPaths)
    currentName_.assign(path);
  else if (relative && !baseMask_.empty())
    currentName_ = ExtractRelativePath(baseMask_, path);
  else
    currentName_ = text_rules::ExtractFileName(path);
}

// Hands the entry named by currentName_ to Event.
void TFileFinder::Report(const TFileFoundEvent& event, const platform::FindData& searchRec) {
  // Copied into a member, so the handler and CurrentSearchRec see the same entry until the next
  // report.
  currentSearchRec_ = searchRec;
  Deliver([&] {
    if (event) event(currentName_, currentSearchRec_);
  });
}

void TFileFinder::Deliver(const std::function<void()>& call) {
  // Callers pass lambdas that capture locals by reference; this holds because each call finishes
  // before Deliver returns, synchronized or not.
  if (Synchronized)
    Synchronize(call);
  else
    call();
}

void TFileFinder::Debug(const std::string& text) {
  if (OnDebug)
    Deliver([&] { OnDebug(text); });
  else
    platform::Shell().DebugTrace(text);
}

void TFileFinder::Execute() {
  // The thread form always hands events to the main thread; afterwards Synchronized is false,
  // whatever it was before.
  Synchronized = true;
  Debug("TFileFinder.Execute.1");
  Start();
  Synchronized = false;
}

void TFileFinderCollector::AddFile(const std::string& name, const platform::FindData& /*searchRec*/) {
  Files.push_back(name);
}

void TFileFinderCollector::AddFolder(const std::string& name, const platform::FindData& /*searchRec*/) {
  Folders.push_back(name);
}

void FindFiles(const std::string& masks, std::vector<std::string>& results, bool collectFiles, bool collectFolders,
               bool fullPaths, bool recursive, bool relativePaths) {
  // Synchronized stays false, so the handlers run inline and the collector is full when Start
  // returns.
  TFileFinderCollector collector;
  TFileFinder finder;
  finder.FullPaths = fullPaths;
  finder.Recursive = recursive;
  finder.RelativePaths = relativePaths;
  using namespace std::placeholders;
  if (collectFiles) finder.OnFileFound = std::bind(&TFileFinderCollector::AddFile, &collector, _1, _2);
  if (collectFolders) finder.OnFolderFound = std::bind(&TFileFinderCollector::AddFolder, &collector, _1, _2);
  finder.Masks = masks;
  finder.Start();
  // Names are moved out and appended; Results is not cleared first.
  results.insert(results.end(), std::make_move_iterator(collector.Files.begin()),
                 std::make_move_iterator(collector.Files.end()));
  results.insert(results.end(), std::make_move_iterator(collector.Folders.begin()),
                 std::make_move_iterator(collector.Folders.end()));
}

}  // namespace qbcd
