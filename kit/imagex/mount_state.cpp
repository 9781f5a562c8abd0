/*
 * Keeps each mount's record in a file beside its image file and the machine's table of mount
 * folders and image files in one text file, both written with RecordWriter and replaced whole
 * through ReplaceFile. A record is the image number and the folder on one line, then the
 * serialized snapshot, which LoadRecord passes to ParseSnapshot as the unread rest. MountTable
 * holds only the table's path: each call reads the whole file anew, and Add and Remove write it
 * whole again, so a missing table file simply means no mounts.
 */
#include "kit/imagex/mount_state.h"

#include <utility>
#include <vector>

#include "kit/imagex/records.h"
#include "kit/tool/tool.h"
#include "machine/machine.h"

namespace imagex {
namespace {

using Entry = std::pair<std::string, std::string>;  // mount folder, image file

// Reads pairs until one does not read whole, so a trailing lone or damaged field is dropped
// silently.
std::vector<Entry> ParseTable(const std::string& text) {
  std::vector<Entry> entries;
  RecordReader in(text);
  Entry entry;
  while (in.ReadField(entry.first) && in.ReadField(entry.second)) entries.push_back(entry);
  return entries;
}

std::string SerializeTable(const std::vector<Entry>& entries) {
  RecordWriter out;
  for (const auto& [folder, wimFile] : entries) {
    out.WriteField(folder);
    out.WriteField(wimFile);
    out.EndLine();
  }
  return out.Text();
}

}  // namespace

std::string RecordFileOf(const std::string& wimFile) {
  return wimFile + ".qbcd-mount";
}

void SaveRecord(const std::string& wimFile, const MountRecord& record) {
  RecordWriter out;
  out.Write(record.Image);
  out.WriteField(record.Folder);
  out.EndLine();
  ReplaceFile(RecordFileOf(wimFile), out.Text() + SerializeSnapshot(record.LaidOut));
}

MountRecord LoadRecord(const std::string& wimFile) {
  const std::string text = ReadWholeFile(RecordFileOf(wimFile));
  RecordReader in(text);
  MountRecord record;
  if (!in.Read(record.Image) || !in.ReadField(record.Folder))
    throw kit_tool::Failure("the mount record '" + RecordFileOf(wimFile) + "' is missing or damaged");
  record.LaidOut = ParseSnapshot(in.Rest());
  return record;
}

MountTable::MountTable() : file_(platform::Machine::Current().Folder() + "/mounted-images") {}

// Folders are compared as exact strings, so callers pass the canonical path; the first matching
// entry wins.
std::optional<std::string> MountTable::ImageAt(const std::string& folder) const {
  for (const auto& [mounted, wimFile] : ParseTable(ReadWholeFile(file_)))
    if (mounted == folder) return wimFile;
  return std::nullopt;
}

// Adds without checking for an existing entry; MountWritable asks ImageAt first.
void MountTable::Add(const std::string& folder, const std::string& wimFile) {
  auto entries = ParseTable(ReadWholeFile(file_));
  entries.emplace_back(folder, wimFile);
  ReplaceFile(file_, SerializeTable(entries));
}

void MountTable::Remove(const std::string& folder) {
  auto entries = ParseTable(ReadWholeFile(file_));
  // Removes every entry for the folder, so a duplicate left behind goes too.
  std::erase_if(entries, [&](const Entry& entry) { return entry.first == folder; });
  ReplaceFile(file_, SerializeTable(entries));
}

}  // namespace imagex
