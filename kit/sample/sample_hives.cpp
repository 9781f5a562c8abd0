/*
 * Builds the registry hives of the sample image from a fixed table. Each hive is first created
 * empty under its root name, then opened for writing through hivex. Its keys are added path by
 * path, reusing any key that already exists, and their values are set before the hive is
 * committed. WriteSampleHives walks the table and writes each hive below the image root, creating
 * its folders first. Any failure to create, open, add to or write a hive throws
 * platform::Exception naming the hive file.
 */
#include "kit/sample/sample_hives.h"

#include <hivex.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "machine/hive_file.h"
#include "machine/hive_format.h"
#include "platform/exception.h"

namespace sample_kit {
namespace {

constexpr hive_type kRegSz = hive_t_REG_SZ;
constexpr hive_type kRegDword = hive_t_REG_DWORD;

struct Value {
  std::string Name;
  hive_type Type;
  std::string Data;  // as stored
};

struct Key {
  std::vector<std::string> Path;
  std::vector<Value> Values;
};

struct Hive {
  std::string File;  // relative to the image root
  std::string RootName;
  std::vector<Key> Keys;
};

// Least significant byte first, as REG_DWORD stores it: Dword(1) gives the bytes 0x01, 0x00, 0x00,
// 0x00.
std::string Dword(uint32_t number) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((number >> shift) & 0xFF);
  return bytes;
}

// Text of ASCII characters as REG_SZ stores it: UTF-16LE with a terminating NUL.
std::string Text(const std::string& ascii) {
  std::string bytes;
  // Each character is followed by a zero byte, so this holds only for ASCII: "ab" becomes a, 0, b,
  // 0, 0, 0 (six bytes, terminator included).
  for (char c : ascii + '\0') bytes += std::string{c, '\0'};
  return bytes;
}

// Select\Current names the control set that CurrentControlSet stands for; the pipeline writes the
// write filter's setting below Services\FBWF and the start command into Setup.
const std::vector<Hive>& SampleHives() {
  // Built once, on the first call. A key with no values, such as ControlSet001\Control, only makes
  // its path exist.
  static const std::vector<Hive> hives = {
      {"Windows/System32/config/SYSTEM",
       "SYSTEM",
       {{{"Select"},
         {{"Current", kRegDword, Dword(1)},
          {"Default", kRegDword, Dword(1)},
          {"Failed", kRegDword, Dword(0)},
          {"LastKnownGood", kRegDword, Dword(1)}}},
        {{"ControlSet001", "Control"}, {}},
        {{"ControlSet001", "Services", "FBWF"}, {}},
        {{"Setup"}, {{"CmdLine", kRegSz, Text("winpeshl.exe")}}}}},
      {"Windows/System32/config/SOFTWARE",
       "SOFTWARE",
       {{{"Microsoft", "Windows NT", "CurrentVersion"}, {{"ProductName", kRegSz, Text("Windows PE (sample kit)")}}}}},
      {"Windows/System32/config/DEFAULT", "DEFAULT", {}},
      {"Users/Default/NTUSER.DAT", "NTUSER", {}},
  };
  return hives;
}

class OpenHive {
 public:
  explicit OpenHive(const std::string& file) : file_(file), handle_(hivex_open(file.c_str(), HIVEX_OPEN_WRITE)) {
    if (!handle_) Fail("cannot open");
  }
  // Closing runs even when a step throws; only Commit writes the changes to the file.
  ~OpenHive() { hivex_close(handle_); }
  OpenHive(const OpenHive&) = delete;
  OpenHive& operator=(const OpenHive&) = delete;

  void AddKey(const Key& key) {
    // Starts at the root and finds or adds each name in turn, so keys sharing a prefix share their
    // nodes.
    hive_node_h node = hivex_root(handle_);
    for (const auto& name : key.Path) node = Child(node, name);
    for (const auto& value : key.Values) {
      // hivex takes non-const pointers. The length comes from the string's size, so the zero bytes
      // inside Text and Dword data are kept.
      hive_set_value setting{const_cast<char*>(value.Name.c_str()), value.Type, value.Data.size(),
                             const_cast<char*>(value.Data.data())};
      if (hivex_node_set_value(handle_, node, &setting, 0) != 0) Fail("cannot set the value " + value.Name + " in");
    }
  }

  void Commit() {
    if (hivex_commit(handle_, nullptr, 0) != 0) Fail("cannot write");
  }

 private:
  hive_node_h Child(hive_node_h parent, const std::string& name) {
    // An existing child is reused, so a path prefix that several keys name is added only once.
    if (hive_node_h child = hivex_node_get_child(handle_, parent, name.c_str())) return child;
    hive_node_h child = hivex_node_add_child(handle_, parent, name.c_str());
    if (!child) Fail("cannot add the key " + name + " to");
    return child;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw platform::Exception(what + " the hive '" + file_ + "'");
  }

  std::string file_;
  hive_h* handle_;
};

void WriteHive(const std::string& file, const Hive& hive) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // The file must exist with its root key before OpenHive, which opens an existing hive, can edit
  // it.
  if (platform::WriteEmptyHive(file, hive.RootName) != 0)
    throw platform::Exception("cannot create the hive '" + file + "'");
  OpenHive open(file);
  for (const auto& key : hive.Keys) open.AddKey(key);
  open.Commit();
}

}  // namespace

void WriteSampleHives(const std::string& imageRoot) {
  for (const auto& hive : SampleHives()) WriteHive(imageRoot + "/" + hive.File, hive);
}

}  // namespace sample_kit
