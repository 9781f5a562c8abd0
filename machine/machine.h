// The simulated Windows machine: a folder holding machine.ini and one folder per drive letter.
// It turns Windows paths into native ones and back; Z: is the native root "/". Every name crossing
// that line is converted there, by the rule of NativeName and WindowsName (machine/names.h).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DriveEntry {
  char Letter = 'C';
  uint32_t Type = 3;  // a Windows drive type
  std::string Root;   // native folder of the drive's root, without trailing slash ("" for "/")
};

// What resolving a path learnt of the entry it names: whether it is there and, if so, its lstat
// status, so that a caller asking what the entry is needs no second look.
struct NativeEntry {
  bool Found = false;
  struct stat Status {};
};

class Machine {
 public:
  // Reads DIR/machine.ini; throws platform::Exception with a clear message when it is missing or broken.
  explicit Machine(const std::string& folder);

  // The machine that QBCD_MACHINE names, else the default one (created on first use).
  static const Machine& Current();
  // Forgets the current machine so that the next Current() reads the environment again.
  static void Reset();
  // $XDG_DATA_HOME/quarnybootcd/machine, or ~/.local/share/quarnybootcd/machine.
  static std::string DefaultFolder();

  const std::string& Folder() const { return folder_; }
  int Bits() const { return bits_; }
  // The user's name as Windows spells it (machine.ini, a native file, holds it in UTF-8).
  const std::string& User() const { return user_; }
  bool Administrator() const { return administrator_; }
  const std::vector<DriveEntry>& Drives() const { return drives_; }
  const DriveEntry* Drive(char letter) const;

  // Full Windows path (drive letter, backslashes, no "." or ".."), resolved against the process's
  // current folder. Answers 0, or 123 for a malformed path, 3 for an unknown drive, 53 for UNC.
  int32_t FullWindowsPath(const std::string& path, std::string& full) const;
  // Native path of a Windows path: existing components are matched by their Windows names without
  // regard to case, the rest are taken as written, in their native form. Answers 0 or the error of FullWindowsPath.
  int32_t ToNative(const std::string& path, std::string& native) const;
  // As ToNative, also telling what is at the native path.
  int32_t ToNative(const std::string& path, std::string& native, NativeEntry& entry) const;
  // Windows form of a native absolute path: under a drive's folder that drive, else Z:; each name
  // below the drive's folder in its Windows form.
  std::string ToWindows(const std::string& native) const;

 private:
  int32_t Resolve(const std::string& path, std::string& native, NativeEntry* entry) const;

  std::string folder_;
  int bits_ = 64;
  std::string user_ = "User";
  bool administrator_ = true;
  std::vector<DriveEntry> drives_;
};

// Shortcuts on the current machine: empty when the path cannot be resolved.
std::string NativePath(const std::string& windowsPath);
std::string WindowsPathOf(const std::string& nativePath);

// Creates a machine in DIR: machine.ini, drive C: with the folders of a Windows Vista-era machine
// for the user, Z: as the native root. Throws platform::Exception when DIR cannot be written.
void CreateMachine(const std::string& folder, int bits, const std::string& user);
// Writes the machine's registry hives with the values a Windows machine of its kind holds.
void FillMachineRegistry(const Machine& machine);

}  // namespace platform
