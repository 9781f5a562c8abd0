// A snapshot of a mounted image tree, recorded by the mount as it lays the tree out and taken again
// at commit time: comparing the two tells which files were added, changed or deleted, so only those
// are written back into the image and every untouched file keeps the metadata the mount could not
// carry. A placeholder whose data was never written keeps its content in the image whatever happened
// to its times or mode. That needs a file system that stores sparse files: elsewhere a placeholder
// holds its zeros as data from the start, and any change of it, even of its times alone, writes the
// zeros back. A file system that stores runs of zeros as holes (as compression may) cannot tell
// zeros written into a placeholder from none, and keeps the image's content for them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace imagex {

struct TreeEntry {
  bool Directory = false;
  uint64_t Inode = 0;
  uint64_t Size = 0;
  int64_t ModifiedNs = 0;
  // The change time cannot be set back by anyone, so an edit that restores the old modification
  // time still shows.
  int64_t ChangedNs = 0;
  // The birth time, where the file system keeps one: a file made after another was deleted may be
  // given its inode number again.
  int64_t BornNs = 0;
  // A file with no byte of data stored: a placeholder as the mount laid it out, or an empty file.
  // The times cannot tell that apart from a written file (touch, chmod or a new hard link change
  // them as a write does), whereas only a write stores data.
  bool Unwritten = false;
};

// Entries by path relative to the tree's root, with "/" between components.
using Snapshot = std::map<std::string, TreeEntry>;

struct TreeChanges {
  std::vector<std::string> Deleted;  // files, and folders with all their content
  std::vector<std::string> Added;    // new or changed files, and new folders with all their content
  bool Empty() const { return Deleted.empty() && Added.empty(); }
};

// The status of an entry as a snapshot records it (STATX_BASIC_STATS and STATX_BTIME); Flags as
// statx takes them.
bool ReadStatus(int folder, const char* name, int flags, struct statx& info);
// The entry of a file the mount just created and wrote no data into, from the status of its
// descriptor: recording it as it is made spares the mount a second pass over the tree.
TreeEntry PlaceholderEntry(const struct statx& info);
// The entry at Path (not following a symbolic link); throws kit_tool::Failure when it cannot be read.
TreeEntry EntryAt(const std::string& path);

// Every entry below Root (not following symbolic links); throws kit_tool::Failure when the tree
// cannot be read. Known is the tree as it was laid out: a file whose inode, size and times are still
// the recorded ones was not touched, so its data is not looked for again (only a changed time makes
// a file worth opening). Folders carry only their kind, which is all a comparison reads of them.
Snapshot TakeSnapshot(const std::string& root, const Snapshot& known = {});
std::string SerializeSnapshot(const Snapshot& snapshot);
// Throws kit_tool::Failure when the text is not a snapshot.
Snapshot ParseSnapshot(std::string_view text);

// What turns Before into After; a folder that came or went is named once, without its content.
TreeChanges CompareSnapshots(const Snapshot& before, const Snapshot& after);

}  // namespace imagex
