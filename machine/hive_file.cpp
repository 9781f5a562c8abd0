/*
 * Keeps one registry hive in memory through a libhivex handle and records the file's identity as a
 * Stamp of device, inode, size and modification time. Open and Refresh both go through Read, which
 * checks the file before and after libhivex opens it. Refresh swaps in a new handle only when the
 * Stamp differs and nothing of ours is pending, and it bumps the generation. The finders and
 * setters work on the handle in memory and set dirty_. Commit writes a new file, renames it over
 * the old one and takes its Stamp, so the next Refresh does not read our own write back.
 */
#include "machine/hive_file.h"

#include <hivex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "machine/hive_format.h"
#include "machine/registry_text.h"
#include "platform/winerror.h"

namespace platform {
namespace {

constexpr int32_t kErrorRegistryIoFailed = 1016;

// Frees what libhivex hands out with malloc.
struct FreeDeleter {
  // std::free accepts null, so a failed libhivex call needs no check before its pointer is
  // dropped.
  void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// Walks every key and value, so that a damaged cell shows now and not in the middle of a later call.
bool WholeTreeReadable(hive_h* handle) {
  // A visitor with no callbacks makes the walk only read.
  hivex_visitor visitor{};
  return hivex_visit(handle, &visitor, sizeof visitor, nullptr, 0) == 0;
}

std::string NameOf(hive_h* handle, HiveNode node) {
  Owned<char> name(hivex_node_name(handle, node));
  // A failed lookup yields an empty name, which the loops in FindChild and FindValue compare like
  // any other.
  return name ? name.get() : "";
}

std::string KeyOf(hive_h* handle, hive_value_h value) {
  Owned<char> key(hivex_value_key(handle, value));
  return key ? key.get() : "";
}

}  // namespace

bool HiveFile::Stamp::operator==(const Stamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

HiveFile::HiveFile(std::string path, hive_h* handle, Stamp stamp)
    : path_(std::move(path)), handle_(handle), stamp_(stamp) {}

HiveFile::~HiveFile() {
  hivex_close(handle_);
}

// Checks run from cheap to costly. A missing file or path gives kErrorFileNotFound; other stat
// failures, folders and unreadable files give access denied. Only a file whose header passes
// LooksLikeHive reaches libhivex.
int32_t HiveFile::Read(const std::string& path, hive_h*& handle, Stamp& stamp) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? kErrorFileNotFound : kErrorAccessDenied;
  if (S_ISDIR(info.st_mode)) return kErrorAccessDenied;
  if (access(path.c_str(), R_OK) != 0) return kErrorAccessDenied;
  if (!LooksLikeHive(path, info.st_size)) return kErrorNotRegistryFile;
  // Opened for writing so that CreateKey and SetValue can change the copy in memory; the file
  // itself changes only in Commit.
  handle = hivex_open(path.c_str(), HIVEX_OPEN_WRITE);
  if (handle == nullptr) return errno == EACCES ? kErrorAccessDenied : kErrorNotRegistryFile;
  if (!WholeTreeReadable(handle)) {
    hivex_close(handle);
    handle = nullptr;
    return kErrorNotRegistryFile;
  }
  // Taken from the stat before opening, so a file replaced between the two looks changed to the
  // next Refresh, which then reads it again.
  stamp = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  return kErrorSuccess;
}

int32_t HiveFile::Open(const std::string& nativePath, std::unique_ptr<HiveFile>& hive) {
  hive_h* handle = nullptr;
  Stamp stamp;
  // On failure, hive keeps what it held and no handle stays open.
  if (int32_t error = Read(nativePath, handle, stamp)) return error;
  hive.reset(new HiveFile(nativePath, handle, stamp));
  return kErrorSuccess;
}

void HiveFile::Refresh() {
  struct stat info;
  // A stat failure, such as for a file removed meanwhile, also keeps the current copy.
  if (dirty_ || stat(path_.c_str(), &info) != 0) return;
  if (Stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim} == stamp_) return;
  hive_h* handle = nullptr;
  Stamp stamp;
  if (Read(path_, handle, stamp) != kErrorSuccess) return;
  // The old handle is closed only after the new one has read whole, so a failed Read leaves
  // everything as it was.
  hivex_close(handle_);
  handle_ = handle;
  stamp_ = stamp;
  ++generation_;
}

bool HiveFile::IsFile(const std::string& nativePath) const {
  struct stat info;
  // Device and inode survive renames of this file but not a replacement by another. Commit
  // replaces the file and then updates the stamp, so IsFile stays true afterwards.
  return stat(nativePath.c_str(), &info) == 0 && info.st_dev == stamp_.device && info.st_ino == stamp_.inode;
}

HiveNode HiveFile::FindChild(HiveNode parent, const std::string& name) const {
  // libhivex returns 0 both for a missing child and for an error, and only errno tells them apart,
  // so errno is cleared first.
  errno = 0;
  if (HiveNode child = hivex_node_get_child(handle_, parent, name.c_str())) return child;
  // libhivex folds ASCII letters only; other letters need a look at every name.
  if (IsAscii(name)) return 0;
  // The array ends with a 0 handle; a null array, returned on error, ends the loop at once.
  Owned<hive_node_h> children(hivex_node_children(handle_, parent));
  for (size_t i = 0; children && children.get()[i] != 0; ++i)
    if (SameName(NameOf(handle_, children.get()[i]), name)) return children.get()[i];
  return 0;
}

size_t HiveFile::FindValue(HiveNode node, const std::string& name) const {
  errno = 0;
  if (hive_value_h value = hivex_node_get_value(handle_, node, name.c_str())) return value;
  if (IsAscii(name)) return 0;
  Owned<hive_value_h> values(hivex_node_values(handle_, node));
  for (size_t i = 0; values && values.get()[i] != 0; ++i)
    if (SameName(KeyOf(handle_, values.get()[i]), name)) return values.get()[i];
  return 0;
}

// An empty path gives the root itself; a missing component leaves node unchanged.
int32_t HiveFile::FindKey(const std::vector<std::string>& path, HiveNode& node) const {
  HiveNode current = hivex_root(handle_);
  for (const auto& name : path) {
    current = FindChild(current, name);
    if (current == 0) return kErrorFileNotFound;
  }
  node = current;
  return kErrorSuccess;
}

// Components already present keep their stored spelling. A failure partway leaves the keys added
// so far in memory, with dirty_ set.
int32_t HiveFile::CreateKey(const std::vector<std::string>& path, HiveNode& node) {
  HiveNode current = hivex_root(handle_);
  for (const auto& name : path) {
    HiveNode child = FindChild(current, name);
    if (child == 0) {
      child = hivex_node_add_child(handle_, current, name.c_str());
      if (child == 0) return kErrorRegistryIoFailed;
      dirty_ = true;
    }
    current = child;
  }
  node = current;
  return kErrorSuccess;
}

int32_t HiveFile::GetValue(HiveNode node, const std::string& name, uint32_t& type, std::string& data) const {
  const hive_value_h value = FindValue(node, name);
  if (value == 0) return kErrorFileNotFound;
  hive_type storedType;
  size_t length = 0;
  // data takes exactly length bytes, so zero bytes inside the data are kept.
  Owned<char> bytes(hivex_value_value(handle_, value, &storedType, &length));
  if (!bytes) return kErrorRegistryIoFailed;
  // Windows allows any 32-bit type, beyond the enumeration's values: copy, never load, the enum.
  static_assert(sizeof storedType == sizeof type);
  std::memcpy(&type, &storedType, sizeof type);
  data.assign(bytes.get(), length);
  return kErrorSuccess;
}

int32_t HiveFile::SetValue(HiveNode node, const std::string& name, uint32_t type, const std::string& data) {
  uint32_t storedType = 0;
  std::string stored;
  // libhivex never reuses the space a replaced value frees: rewriting what the hive holds would grow
  // the file on every program start for nothing.
  if (GetValue(node, name, storedType, stored) == kErrorSuccess && storedType == type && stored == data)
    return kErrorSuccess;
  // A value stored under another case spelling is found here too, so the write replaces it instead
  // of adding a second value.
  const hive_value_h existing = FindValue(node, name);
  // Passing the stored name keeps it: libhivex would otherwise rename the value to this spelling.
  std::string key = existing ? KeyOf(handle_, existing) : name;
  std::string bytes = data;
  // REG_NONE only fills the struct; the real type is copied over it below.
  hive_set_value value{key.data(), hive_t_REG_NONE, bytes.size(), bytes.data()};
  // Any 32-bit type is legal; copying keeps values outside the enumeration's range defined.
  static_assert(sizeof value.t == sizeof type);
  std::memcpy(&value.t, &type, sizeof type);
  // Set before the call, so a failed set still leaves the hive marked as changed.
  dirty_ = true;
  return hivex_node_set_value(handle_, node, &value, 0) == 0 ? kErrorSuccess : kErrorRegistryIoFailed;
}

int32_t HiveFile::Commit() {
  if (!dirty_) return kErrorSuccess;
  struct stat original;
  // mkstemp creates the file with owner-only access. The original permission bits, or 0644 when
  // the file is gone, are copied onto it before it replaces the file.
  const mode_t mode = stat(path_.c_str(), &original) == 0 ? (original.st_mode & 07777) : 0644;
  std::string temporary = path_ + ".XXXXXX";
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return kErrorRegistryIoFailed;
  // Only the name is needed, because hivex_commit opens the file by its path.
  close(descriptor);
  struct stat info;
  // Each step runs only when the one before succeeded. The stat comes before the rename, and
  // rename keeps the inode, so info describes what becomes the file.
  const bool written = hivex_commit(handle_, temporary.c_str(), 0) == 0 && chmod(temporary.c_str(), mode) == 0 &&
                       stat(temporary.c_str(), &info) == 0 && std::rename(temporary.c_str(), path_.c_str()) == 0;
  if (!written) {
    std::remove(temporary.c_str());
    return kErrorRegistryIoFailed;
  }
  stamp_ = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  dirty_ = false;
  return kErrorSuccess;
}

}  // namespace platform
