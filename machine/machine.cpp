#include "machine/machine.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "base/text_rules.h"
#include "machine/layout.h"
#include "machine/names.h"
#include "machine/native_file.h"
#include "platform/exception.h"
#include "platform/winerror.h"

namespace platform {
namespace {

constexpr int32_t kErrorBadNetPath = 53;

std::unique_ptr<Machine>& CurrentSlot() {
  static std::unique_ptr<Machine> current;
  return current;
}

uint32_t DriveTypeFromName(const std::string& name) {
  static const std::map<std::string, uint32_t> types = {{"removable", kDriveRemovable},
                                                        {"fixed", kDriveFixed},
                                                        {"remote", kDriveRemote},
                                                        {"cdrom", kDriveCdrom},
                                                        {"ramdisk", kDriveRamdisk}};
  auto found = types.find(text_rules::LowerAscii(name));
  return found == types.end() ? kDriveUnknown : found->second;
}

// machine.ini: [Machine] Bits, User, Administrator; [Drives] LETTER=type,folder (folder relative to
// the machine's folder unless absolute).
// Only a regular file is read: a FIFO at that name would otherwise block every program at start.
std::map<std::string, std::map<std::string, std::string>> ReadIni(const std::string& file) {
  const auto content = ReadRegularFile(file);
  if (!content) throw Exception("No machine at " + file + ": run 'qbcd-machine init DIR' and set QBCD_MACHINE=DIR.");
  std::istringstream in(*content);
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::string line, section;
  while (std::getline(in, line)) {
    line = text_rules::TrimBlanks(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = text_rules::LowerAscii(line.substr(1, line.size() - 2));
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    sections[section][text_rules::LowerAscii(text_rules::TrimBlanks(line.substr(0, eq)))] =
        text_rules::TrimBlanks(line.substr(eq + 1));
  }
  return sections;
}

bool IsInvalidNameChar(char c) {
  return static_cast<unsigned char>(c) < 32 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
}

// Splits the part after the drive into components, applying "." and ".." and Windows' removal of
// trailing dots and blanks. ".." never climbs above the root.
int32_t NormalizeComponents(const std::string& rest, std::vector<std::string>& components) {
  for (size_t start = 0; start <= rest.size();) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (part.empty()) continue;
    for (char c : part)
      if (IsInvalidNameChar(c)) return kErrorInvalidName;
    components.push_back(part);
  }
  return kErrorSuccess;
}

std::string JoinWindows(char drive, const std::vector<std::string>& components) {
  std::string path{drive, ':', '\\'};
  for (size_t i = 0; i < components.size(); ++i) path += (i ? "\\" : "") + components[i];
  return path;
}

// A folder's entry names by the lower-case form of their Windows names, valid while the folder keeps its identity and
// modification time (adding, removing or renaming an entry changes it).
struct FolderListing {
  dev_t Device = 0;
  ino_t Inode = 0;
  timespec Modified{};
  std::unordered_map<std::string, std::string> NamesByFold;
};

bool SameState(const FolderListing& listing, const struct stat& info) {
  return listing.Device == info.st_dev && listing.Inode == info.st_ino &&
         listing.Modified.tv_sec == info.st_mtim.tv_sec && listing.Modified.tv_nsec == info.st_mtim.tv_nsec;
}

// Looking for a name that is not there would otherwise read the whole parent folder on every call,
// and availability tests ask for missing folders all the time.
class FolderListings {
 public:
  // The stored spelling of the Windows name Name in Folder without regard to case, or nullopt. Known is the folder's
  // status when the caller has just taken it, else nullptr.
  std::optional<std::string> Find(const std::string& folder, const std::string& name, const struct stat* known) {
    const std::string path = folder.empty() ? "/" : folder;
    struct stat info;
    if (known != nullptr)
      info = *known;
    else if (stat(path.c_str(), &info) != 0)
      return std::nullopt;
    if (!S_ISDIR(info.st_mode)) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    FolderListing& listing = listings_[path];
    if (!SameState(listing, info) && !Read(path, info, listing)) return std::nullopt;
    auto found = listing.NamesByFold.find(text_rules::LowerAscii(name));
    if (found == listing.NamesByFold.end()) return std::nullopt;
    return found->second;
  }

 private:
  static bool Read(const std::string& path, const struct stat& info, FolderListing& listing) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return false;
    listing.NamesByFold.clear();
    while (dirent* entry = readdir(dir))
      listing.NamesByFold.emplace(text_rules::LowerAscii(WindowsName(entry->d_name)), entry->d_name);
    closedir(dir);
    listing.Device = info.st_dev;
    listing.Inode = info.st_ino;
    listing.Modified = info.st_mtim;
    return true;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, FolderListing> listings_;
};

FolderListings& Listings() {
  static FolderListings listings;
  return listings;
}

// Where a walk down a path stands: the native path so far, whether it exists, and its lstat status
// when the last step took one, which spares the next step another look at the folder.
struct WalkPosition {
  std::string Native;
  bool Existing = true;
  bool StatusKnown = false;
  struct stat Status {};
};

// One step down to the entry whose Windows name is Name, without regard to case. When none matches,
// the name is taken as written and nothing below it can exist.
void StepInto(WalkPosition& at, const std::string& name) {
  const std::string asWritten = at.Native + "/" + NativeName(name);
  if (at.Existing && lstat(asWritten.c_str(), &at.Status) == 0) {
    at.Native = asWritten;
    at.StatusKnown = true;
    return;
  }
  // A link's own status says nothing of the folder it leads to.
  const bool folderKnown = at.StatusKnown && S_ISDIR(at.Status.st_mode);
  const auto match = at.Existing ? Listings().Find(at.Native, name, folderKnown ? &at.Status : nullptr) : std::nullopt;
  at.Existing = match.has_value();
  at.StatusKnown = false;
  at.Native += "/" + match.value_or(NativeName(name));
}

}  // namespace

Machine::Machine(const std::string& folder) : folder_(std::filesystem::absolute(folder).lexically_normal()) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  auto ini = ReadIni(folder_ + "/machine.ini");
  auto& machine = ini["machine"];
  bits_ = machine["bits"] == "32" ? 32 : 64;
  if (!machine["user"].empty()) user_ = WindowsName(machine["user"]);
  administrator_ = machine["administrator"] != "0";
  for (const auto& [letter, value] : ini["drives"]) {
    auto comma = value.find(',');
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])) || comma == std::string::npos)
      throw Exception("Broken drive entry '" + letter + "=" + value + "' in " + folder_ + "/machine.ini");
    DriveEntry drive;
    drive.Letter = text_rules::UpperAscii(letter[0]);
    drive.Type = DriveTypeFromName(value.substr(0, comma));
    std::string root = value.substr(comma + 1);
    if (root.empty() || root[0] != '/') root = folder_ + "/" + root;
    while (!root.empty() && root.back() == '/') root.pop_back();
    drive.Root = root;
    drives_.push_back(drive);
  }
}

const Machine& Machine::Current() {
  auto& current = CurrentSlot();
  if (!current) {
    const char* named = std::getenv("QBCD_MACHINE");
    std::string folder = named && *named ? named : DefaultFolder();
    if (!(named && *named) && !std::filesystem::exists(folder + "/machine.ini")) CreateMachine(folder, 64, "User");
    current = std::make_unique<Machine>(folder);
  }
  return *current;
}

void Machine::Reset() {
  CurrentSlot().reset();
}

std::string Machine::DefaultFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base =
      data && *data ? data : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.local/share";
  return base + "/quarnybootcd/machine";
}

const DriveEntry* Machine::Drive(char letter) const {
  letter = text_rules::UpperAscii(letter);
  for (const auto& drive : drives_)
    if (drive.Letter == letter) return &drive;
  return nullptr;
}

namespace {

// The Windows form of the process's current folder.
std::string CurrentWindowsFolder(const Machine& machine) {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? machine.ToWindows(buffer) : "C:\\";
}

}  // namespace

int32_t Machine::FullWindowsPath(const std::string& path, std::string& full) const {
  std::string text = path;
  for (char& c : text)
    if (c == '/') c = '\\';
  if (text.empty()) return kErrorPathNotFound;
  if (text.rfind("\\\\", 0) == 0) return kErrorBadNetPath;

  const bool hasDrive = text.size() >= 2 && text[1] == ':';
  const bool absolute = hasDrive && text.size() >= 3 && text[2] == '\\';
  // Only relative forms need the current folder; asking for it costs a system call per path.
  const std::string current = absolute ? std::string() : CurrentWindowsFolder(*this);
  std::string base, rest;
  char drive;
  if (hasDrive) {
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return kErrorInvalidName;
    drive = text_rules::UpperAscii(text[0]);
    rest = text.substr(2);
    // "C:" and "C:name" are relative to the drive's current folder: ours when we are on it, else its root.
    if (!absolute && text_rules::UpperAscii(current[0]) == drive) base = current.substr(2);
  } else if (text[0] == '\\') {
    drive = current[0];
    rest = text;
  } else {
    drive = current[0];
    base = current.substr(2);
    rest = text;
  }
  if (Drive(drive) == nullptr) return kErrorPathNotFound;
  std::vector<std::string> components;
  if (int32_t error = NormalizeComponents(base + "\\" + rest, components)) return error;
  full = JoinWindows(drive, components);
  return kErrorSuccess;
}

int32_t Machine::ToNative(const std::string& path, std::string& native) const {
  return Resolve(path, native, nullptr);
}

int32_t Machine::ToNative(const std::string& path, std::string& native, NativeEntry& entry) const {
  return Resolve(path, native, &entry);
}

int32_t Machine::Resolve(const std::string& path, std::string& native, NativeEntry* entry) const {
  std::string full;
  if (int32_t error = FullWindowsPath(path, full)) return error;
  std::vector<std::string> components;
  NormalizeComponents(full.substr(2), components);
  const std::string root = Drive(full[0])->Root;
  std::string asWritten = root;
  for (const auto& component : components) asWritten += "/" + NativeName(component);
  struct stat info;
  // Most paths name existing entries in their stored spelling: one look settles them.
  if (lstat(asWritten.empty() ? "/" : asWritten.c_str(), &info) == 0) {
    native = asWritten.empty() ? "/" : asWritten;
    if (entry != nullptr) *entry = {true, info};
    return kErrorSuccess;
  }
  WalkPosition at{root};
  for (const auto& component : components) StepInto(at, component);
  native = at.Native.empty() ? "/" : at.Native;
  if (entry == nullptr) return kErrorSuccess;
  if (at.StatusKnown)
    *entry = {true, at.Status};
  else
    entry->Found = at.Existing && lstat(native.c_str(), &entry->Status) == 0;
  return kErrorSuccess;
}

std::string Machine::ToWindows(const std::string& native) const {
  const DriveEntry* best = nullptr;
  for (const auto& drive : drives_) {
    const bool under = drive.Root.empty() || native == drive.Root || native.rfind(drive.Root + "/", 0) == 0;
    if (under && (best == nullptr || drive.Root.size() > best->Root.size())) best = &drive;
  }
  if (best == nullptr) return "";
  std::string result{best->Letter, ':'};
  const std::string rest = native.substr(best->Root.size());
  for (size_t start = 1; start <= rest.size();) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    result += "\\" + WindowsName(rest.substr(start, end - start));
    start = end + 1;
  }
  return result.size() == 2 ? result + "\\" : result;
}

std::string NativePath(const std::string& windowsPath) {
  std::string native;
  return Machine::Current().ToNative(windowsPath, native) == kErrorSuccess ? native : "";
}

std::string WindowsPathOf(const std::string& nativePath) {
  return Machine::Current().ToWindows(std::filesystem::absolute(nativePath).lexically_normal().string());
}

void CreateMachine(const std::string& folder, int bits, const std::string& user) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(folder + "/drive_c", error);
  if (error) throw Exception("Cannot create the machine folder " + folder + ": " + error.message());
  std::ofstream ini(folder + "/machine.ini", std::ios::trunc);
  ini << "; A Windows machine simulated in this folder.\n"
      << "[Machine]\nBits=" << bits << "\nUser=" << user << "\nAdministrator=1\n\n"
      << "[Drives]\nC=fixed,drive_c\nZ=remote,/\n";
  if (!ini) throw Exception("Cannot write " + folder + "/machine.ini");
  ini.close();
  Machine machine(folder);
  for (const auto& windowsFolder : StandardFolders(bits, machine.User())) {
    std::string native;
    machine.ToNative(windowsFolder, native);
    fs::create_directories(native, error);
    if (error) throw Exception("Cannot create " + native + ": " + error.message());
  }
  FillMachineRegistry(machine);
}

}  // namespace platform
