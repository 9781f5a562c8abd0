#include "kit/imagex/mount_state.h"

#include <sstream>
#include <utility>
#include <vector>

#include "kit/imagex/records.h"
#include "kit/tool/tool.h"
#include "machine/machine.h"

namespace imagex {
namespace {

using Entry = std::pair<std::string, std::string>;  // mount folder, image file

std::vector<Entry> ParseTable(const std::string& text) {
  std::vector<Entry> entries;
  std::istringstream in(text);
  Entry entry;
  while (ReadField(in, entry.first) && ReadField(in, entry.second)) entries.push_back(entry);
  return entries;
}

std::string SerializeTable(const std::vector<Entry>& entries) {
  std::ostringstream out;
  for (const auto& [folder, wimFile] : entries) {
    WriteField(out, folder);
    WriteField(out, wimFile);
    out << '\n';
  }
  return out.str();
}

}  // namespace

std::string RecordFileOf(const std::string& wimFile) {
  return wimFile + ".qbcd-mount";
}

void SaveRecord(const std::string& wimFile, const MountRecord& record) {
  std::ostringstream out;
  out << record.Image << ' ';
  WriteField(out, record.Folder);
  out << '\n' << SerializeSnapshot(record.LaidOut);
  ReplaceFile(RecordFileOf(wimFile), out.str());
}

MountRecord LoadRecord(const std::string& wimFile) {
  std::istringstream in(ReadWholeFile(RecordFileOf(wimFile)));
  MountRecord record;
  if (!(in >> record.Image) || !ReadField(in, record.Folder))
    throw kit_tool::Failure("the mount record '" + RecordFileOf(wimFile) + "' is missing or damaged");
  record.LaidOut = ParseSnapshot(std::string(std::istreambuf_iterator<char>(in), {}));
  return record;
}

MountTable::MountTable() : file_(platform::Machine::Current().Folder() + "/mounted-images") {}

std::optional<std::string> MountTable::ImageAt(const std::string& folder) const {
  for (const auto& [mounted, wimFile] : ParseTable(ReadWholeFile(file_)))
    if (mounted == folder) return wimFile;
  return std::nullopt;
}

void MountTable::Add(const std::string& folder, const std::string& wimFile) {
  auto entries = ParseTable(ReadWholeFile(file_));
  entries.emplace_back(folder, wimFile);
  ReplaceFile(file_, SerializeTable(entries));
}

void MountTable::Remove(const std::string& folder) {
  auto entries = ParseTable(ReadWholeFile(file_));
  std::erase_if(entries, [&](const Entry& entry) { return entry.first == folder; });
  ReplaceFile(file_, SerializeTable(entries));
}

}  // namespace imagex
