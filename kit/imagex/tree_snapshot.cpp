#include "kit/imagex/tree_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include "kit/imagex/records.h"
#include "kit/tool/tool.h"

namespace imagex {
namespace {

int64_t Nanoseconds(const statx_timestamp& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// No allocated block is not enough on its own: a file system may keep a small file's data in its
// inode. A file system that cannot look for data answers that all of the file is data.
bool HoldsNoData(int folder, const char* name, const struct statx& info) {
  if (!S_ISREG(info.stx_mode)) return false;
  if (info.stx_size == 0) return true;
  if (info.stx_blocks != 0) return false;
  const int descriptor = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool noData = lseek(descriptor, 0, SEEK_DATA) < 0 && errno == ENXIO;
  close(descriptor);
  return noData;
}

TreeEntry StatusEntry(const struct statx& info) {
  return TreeEntry{.Directory = S_ISDIR(info.stx_mode),
                   .Inode = info.stx_ino,
                   .Size = info.stx_size,
                   .ModifiedNs = Nanoseconds(info.stx_mtime),
                   .ChangedNs = Nanoseconds(info.stx_ctime),
                   .BornNs = (info.stx_mask & STATX_BTIME) != 0 ? Nanoseconds(info.stx_btime) : 0};
}

// Neither written, truncated, linked nor touched: the change time moves with each of them.
bool SameState(const TreeEntry& before, const TreeEntry& after) {
  return !before.Directory && before.Inode == after.Inode && before.BornNs == after.BornNs &&
         before.Size == after.Size && before.ModifiedNs == after.ModifiedNs && before.ChangedNs == after.ChangedNs;
}

// Walks a tree once, each folder read through its descriptor and each entry's status taken relative
// to it, so no path is resolved from the root again.
class TreeWalk {
 public:
  TreeWalk(const std::string& root, const Snapshot& known, Snapshot& snapshot)
      : root_(root), known_(known), snapshot_(snapshot) {}

  // Lists the folder open at Descriptor (which it closes), whose entries' paths begin with Prefix.
  void ListFolder(int descriptor, const std::string& prefix) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(fdopendir(descriptor), closedir);
    if (!folder) {
      close(descriptor);
      throw Unreadable("cannot list", prefix);
    }
    for (;;) {
      errno = 0;
      const dirent* item = readdir(folder.get());
      if (!item) break;
      const std::string name = item->d_name;
      if (name != "." && name != "..") Visit(dirfd(folder.get()), *item, prefix + name);
    }
    if (errno != 0) throw Unreadable("cannot list", prefix);
  }

 private:
  // The failure, with the reason errno gives, at Path below the root.
  kit_tool::Failure Unreadable(const std::string& what, const std::string& path) const {
    return kit_tool::Failure(what + " '" + root_ + "/" + path + "': " + std::strerror(errno));
  }

  void Visit(int folder, const dirent& item, const std::string& path) {
    if (item.d_type == DT_DIR) return EnterFolder(folder, item.d_name, path);
    struct statx info;
    if (!ReadStatus(folder, item.d_name, AT_SYMLINK_NOFOLLOW, info)) throw Unreadable("cannot read", path);
    if (S_ISDIR(info.stx_mode)) return EnterFolder(folder, item.d_name, path);
    TreeEntry entry = StatusEntry(info);
    const auto laidOut = known_.find(path);
    entry.Unwritten = laidOut != known_.end() && SameState(laidOut->second, entry)
                          ? laidOut->second.Unwritten
                          : HoldsNoData(folder, item.d_name, info);
    snapshot_.emplace(path, entry);
  }

  void EnterFolder(int folder, const char* name, const std::string& path) {
    snapshot_.emplace(path, TreeEntry{.Directory = true});
    const int descriptor = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) throw Unreadable("cannot list", path);
    ListFolder(descriptor, path + "/");
  }

  const std::string& root_;
  const Snapshot& known_;
  Snapshot& snapshot_;
};

// A file that held no data and still holds none kept its content, whatever its times say.
bool SameContent(const TreeEntry& before, const TreeEntry& after) {
  if (before.Inode != after.Inode || before.BornNs != after.BornNs || before.Size != after.Size) return false;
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

bool ReadStatus(int folder, const char* name, int flags, struct statx& info) {
  return statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME, &info) == 0;
}

TreeEntry PlaceholderEntry(const struct statx& info) {
  TreeEntry entry = StatusEntry(info);
  entry.Unwritten = info.stx_size == 0 || info.stx_blocks == 0;
  return entry;
}

TreeEntry EntryAt(const std::string& path) {
  struct statx info;
  if (!ReadStatus(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, info))
    throw kit_tool::Failure("cannot read '" + path + "': " + std::strerror(errno));
  TreeEntry entry = StatusEntry(info);
  entry.Unwritten = HoldsNoData(AT_FDCWD, path.c_str(), info);
  return entry;
}

Snapshot TakeSnapshot(const std::string& root, const Snapshot& known) {
  Snapshot snapshot;
  const int descriptor = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) throw kit_tool::Failure("cannot list '" + root + "': " + std::strerror(errno));
  TreeWalk(root, known, snapshot).ListFolder(descriptor, "");
  return snapshot;
}

std::string SerializeSnapshot(const Snapshot& snapshot) {
  RecordWriter out;
  for (const auto& [path, entry] : snapshot) {
    out.Write(KindLetter(entry));
    out.Write(entry.Inode);
    out.Write(entry.Size);
    out.Write(entry.ModifiedNs);
    out.Write(entry.ChangedNs);
    out.Write(entry.BornNs);
    out.WriteField(path);
    out.EndLine();
  }
  return out.Text();
}

Snapshot ParseSnapshot(std::string_view text) {
  Snapshot snapshot;
  RecordReader in(text);
  char kind = 0;
  while (in.Read(kind)) {
    TreeEntry entry;
    std::string path;
    entry.Directory = kind == kFolder;
    entry.Unwritten = kind == kUnwrittenFile;
    if ((kind != kFolder && kind != kFile && kind != kUnwrittenFile) || !in.Read(entry.Inode) || !in.Read(entry.Size) ||
        !in.Read(entry.ModifiedNs) || !in.Read(entry.ChangedNs) || !in.Read(entry.BornNs) || !in.ReadField(path))
      throw kit_tool::Failure("the mount record is damaged");
    // Written in the map's order, so each entry goes at its end.
    snapshot.emplace_hint(snapshot.end(), std::move(path), entry);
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
