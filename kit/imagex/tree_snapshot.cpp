#include "kit/imagex/tree_snapshot.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "kit/imagex/records.h"
#include "kit/tool/tool.h"

namespace imagex {
namespace {

namespace fs = std::filesystem;

int64_t Nanoseconds(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

TreeEntry EntryOf(const fs::path& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) throw kit_tool::Failure("cannot read '" + path.string() + "'");
  return TreeEntry{S_ISDIR(info.st_mode), static_cast<uint64_t>(info.st_ino), static_cast<uint64_t>(info.st_size),
                   Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

bool SameFile(const TreeEntry& before, const TreeEntry& after) {
  return before.Inode == after.Inode && before.Size == after.Size && before.ModifiedNs == after.ModifiedNs &&
         before.ChangedNs == after.ChangedNs;
}

// True when a folder above Path is in Folders: its whole content is already named.
bool UnderOneOf(const std::string& path, const std::set<std::string>& folders) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (folders.count(path.substr(0, slash))) return true;
  return false;
}

// The entries of From that To lacks or holds with another kind, outermost folders only.
std::vector<std::string> Missing(const Snapshot& from, const Snapshot& to) {
  std::vector<std::string> missing;
  std::set<std::string> missingFolders;
  for (const auto& [path, entry] : from) {
    auto other = to.find(path);
    if (other != to.end() && other->second.Directory == entry.Directory) continue;
    if (UnderOneOf(path, missingFolders)) continue;
    missing.push_back(path);
    if (entry.Directory) missingFolders.insert(path);
  }
  return missing;
}

}  // namespace

Snapshot TakeSnapshot(const std::string& root) {
  Snapshot snapshot;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    snapshot.emplace(it->path().lexically_relative(root).generic_string(), EntryOf(it->path()));
  if (error) throw kit_tool::Failure("cannot list '" + root + "': " + error.message());
  return snapshot;
}

std::string SerializeSnapshot(const Snapshot& snapshot) {
  std::ostringstream out;
  for (const auto& [path, entry] : snapshot) {
    out << (entry.Directory ? 'd' : 'f') << ' ' << entry.Inode << ' ' << entry.Size << ' ' << entry.ModifiedNs << ' '
        << entry.ChangedNs << ' ';
    WriteField(out, path);
    out << '\n';
  }
  return out.str();
}

Snapshot ParseSnapshot(const std::string& text) {
  Snapshot snapshot;
  std::istringstream in(text);
  char kind = 0;
  while (in >> kind) {
    TreeEntry entry;
    std::string path;
    entry.Directory = kind == 'd';
    if ((kind != 'd' && kind != 'f') || !(in >> entry.Inode >> entry.Size >> entry.ModifiedNs >> entry.ChangedNs) ||
        !ReadField(in, path))
      throw kit_tool::Failure("the mount record is damaged");
    snapshot.emplace(std::move(path), entry);
  }
  return snapshot;
}

TreeChanges CompareSnapshots(const Snapshot& before, const Snapshot& after) {
  TreeChanges changes{Missing(before, after), Missing(after, before)};
  for (const auto& [path, entry] : after) {
    auto old = before.find(path);
    if (!entry.Directory && old != before.end() && !old->second.Directory && !SameFile(old->second, entry))
      changes.Added.push_back(path);
  }
  return changes;
}

}  // namespace imagex
