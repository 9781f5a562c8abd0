// One registry hive file of the simulated machine: read whole into memory through libhivex, changed
// there, and written back as a whole.
// Names here are UTF-8 as libhivex takes them; value data are the stored bytes (text in UTF-16LE).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct hive_h;

namespace platform {

using HiveNode = size_t;

class HiveFile {
 public:
  // Reads and checks the whole file. Answers 0, 2 (missing), 5 (unreadable or a folder) or
  // 1017 (not a hive, or damaged).
  static int32_t Open(const std::string& nativePath, std::unique_ptr<HiveFile>& hive);
  ~HiveFile();
  HiveFile(const HiveFile&) = delete;
  HiveFile& operator=(const HiveFile&) = delete;

  const std::string& Path() const { return path_; }
  // Reads the file again when another writer replaced it since it was read, unless changes of our
  // own are pending (ours win). A file that cannot be read again leaves the copy in memory as it is.
  void Refresh();
  // Changes whenever node handles of earlier calls become invalid (the file was read again).
  uint64_t Generation() const { return generation_; }
  // Whether the file is the one at Path (same device and inode).
  bool IsFile(const std::string& nativePath) const;

  // The key at Path below the root (components matched without regard to case). 2 when missing.
  int32_t FindKey(const std::vector<std::string>& path, HiveNode& node) const;
  // As FindKey, creating the missing keys with the names as written.
  int32_t CreateKey(const std::vector<std::string>& path, HiveNode& node);
  // The value's type and stored bytes; 2 when missing. An empty name is the default value.
  int32_t GetValue(HiveNode node, const std::string& name, uint32_t& type, std::string& data) const;
  // Replaces or adds the value; an existing value keeps its stored name. A value that holds this
  // type and these bytes already is left as it is, and the hive stays unchanged (not Dirty).
  int32_t SetValue(HiveNode node, const std::string& name, uint32_t type, const std::string& data);

  bool Dirty() const { return dirty_; }
  // Writes pending changes to the file (through a new file renamed over it, so a failure never
  // leaves half a hive). Answers 0 or 1016.
  int32_t Commit();

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Stamp& other) const;
  };

  HiveFile(std::string path, hive_h* handle, Stamp stamp);
  static int32_t Read(const std::string& path, hive_h*& handle, Stamp& stamp);
  HiveNode FindChild(HiveNode parent, const std::string& name) const;
  size_t FindValue(HiveNode node, const std::string& name) const;

  std::string path_;
  hive_h* handle_;
  Stamp stamp_;
  uint64_t generation_ = 0;
  bool dirty_ = false;
};

}  // namespace platform
