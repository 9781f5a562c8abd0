#include "kit/imagex/tree_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// No allocated block is not enough on its own: a file system may keep a small file's data in its
// inode. A file system that cannot look for data answers that all of the file is data.
bool HoldsNoData(const fs::path& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return false;
  if (info.st_size == 0) return true;
  if (info.st_blocks != 0) return false;
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool noData = lseek(descriptor, 0, SEEK_DATA) < 0 && errno == ENXIO;
  close(descriptor);
  return noData;
}

TreeEntry EntryOf(const fs::path& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) throw kit_tool::Failure("cannot read '" + path.string() + "'");
  return TreeEntry{.Directory = S_ISDIR(info.st_mode),
                   .Inode = static_cast<uint64_t>(info.st_ino),
                   .Size = static_cast<uint64_t>(info.st_size),
                   .ModifiedNs = Nanoseconds(info.st_mtim),
                   .ChangedNs = Nanoseconds(info.st_ctim),
                   .Unwritten = HoldsNoData(path, info)};
}

// A file that held no data and still holds none kept its content, whatever its times say.
bool SameContent(const TreeEntry& before, const TreeEntry& after) {
  if (before.Inode != after.Inode || before.Size != after.Size) return false;
  if (before.Unwritten && after.Unwritten) return true;
  return before.ModifiedNs == after.ModifiedNs && before.ChangedNs == after.ChangedNs;
}

// The letters that open an entry of a serialized snapshot.
constexpr char kFolder = 'd', kFile = 'f', kUnwrittenFile = 'u';

char KindLetter(const TreeEntry& entry) {
  return entry.Directory ? kFolder : entry.Unwritten ? kUnwrittenFile : kFile;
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
    out << KindLetter(entry) << ' ' << entry.Inode << ' ' << entry.Size << ' ' << entry.ModifiedNs << ' '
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
    entry.Directory = kind == kFolder;
    entry.Unwritten = kind == kUnwrittenFile;
    if ((kind != kFolder && kind != kFile && kind != kUnwrittenFile) ||
        !(in >> entry.Inode >> entry.Size >> entry.ModifiedNs >> entry.ChangedNs) || !ReadField(in, path))
      throw kit_tool::Failure("the mount record is damaged");
    snapshot.emplace(std::move(path), entry);
  }
  return snapshot;
}

TreeChanges CompareSnapshots(const Snapshot& before, const Snapshot& after) {
  TreeChanges changes{Missing(before, after), Missing(after, before)};
  for (const auto& [path, entry] : after) {
    auto old = before.find(path);
    if (!entry.Directory && old != before.end() && !old->second.Directory && !SameContent(old->second, entry))
      changes.Added.push_back(path);
  }
  return changes;
}

}  // namespace imagex
