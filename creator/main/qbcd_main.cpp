// qbcd: the wizard driven from the command line, for scripts and end-to-end tests. It walks the
// same pages and handlers as the window: first show, Next, the application choice, Next, Finish.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ansi_text.h"
#include "base/text_rules.h"
#include "creator/kit/checksum.h"
#include "creator/kit/reproducible.h"
#include "creator/main/console_log.h"
#include "creator/main/form_qbcd.h"
#include "creator/main/output_copy.h"
#include "creator/main/startup.h"
#include "creator/main/usb_device.h"
#include "creator/paths/path_tables.h"
#include "creator/paths/placeholders.h"
#include "creator/plugins/application_repository.h"
#include "creator/plugins/plugin_check.h"
#include "machine/machine.h"
#include "platform/block_devices.h"
#include "platform/processes.h"
#include "platform/program_folders.h"
#include "platform/standard_output.h"
#include "shared/cli/option_reader.h"
#include "tools/boottest/boot_test.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;
constexpr int kExitLeftOut = 3;

constexpr const char* kUsage =
    "Usage: qbcd [--kit WINPATH] [--arch x86|amd64] [--boot-files 2011|2023] [-a|--apps NAME[,NAME...]]\n"
    "            [-o|--output PATH|-] [--usb-image PATH|-] [--usb-device DEVICE [--yes]]\n"
    "            [--reproducible]\n"
    "       qbcd --list | --placeholders | --check-plugin FILE | -h|--help | -V|--version\n"
    "\n"
    "Builds a boot CD image as the wizard does: finds the kit, checks every available application whose\n"
    "programs can start on the CD (or only those --apps names), and runs the CD creation, printing every\n"
    "log line. A step's progress is one line rewritten in place on a terminal; elsewhere it is printed\n"
    "every 2 seconds at most, with its last value (the log file keeps the log window's lines).\n"
    "  --kit WINPATH   the kit's folder, as if typed into the wizard's path field\n"
    "  --arch ARCH     the CD's architecture, one the kit has (default: x86 when it has it, else amd64);\n"
    "                  an amd64 CD boots with BIOS and with UEFI, and runs 64-bit programs only\n"
    "  --boot-files YEAR\n"
    "                  the Secure Boot certificate an amd64 CD's UEFI boot files are signed for\n"
    "                  (default 2011, which boots on every machine that has not installed the 2023\n"
    "                  certificate); 2023 for machines whose firmware refuses the 2011 ones, taken from\n"
    "                  a Windows PE image of 2024 or later, which carries them\n"
    "  --apps NAMES    check only these applications (their plugin names, any letter case)\n"
    "  --output PATH   after a successful build, also copy the ISO file to PATH (a native path; the\n"
    "                  ISO stays at its Windows path); with - to standard output, and everything else\n"
    "                  qbcd prints goes to standard error\n"
    "  --usb-image PATH\n"
    "                  also make a USB stick image beside the ISO file (one active FAT32 partition\n"
    "                  that boots BIOS and, for amd64, UEFI machines) and copy it to PATH as --output\n"
    "                  copies the ISO; it needs Debian's fdisk, dosfstools, mtools and syslinux\n"
    "  --usb-device DEVICE\n"
    "                  also make the USB stick image and write it onto the whole removable disk DEVICE\n"
    "                  (/dev/sdb, not a partition, none of it mounted), read it back and compare; asks\n"
    "                  first, showing the disk's model and size\n"
    "  --yes           write --usb-device without asking (needed when standard input is no terminal)\n"
    "  --reproducible  the same inputs give the same bytes: every time the build writes is the newest\n"
    "                  modification time among its inputs (the kit's image and boot files, the chosen\n"
    "                  applications, the menu program), unless SOURCE_DATE_EPOCH gives one; the SHA-256\n"
    "                  of each output is printed and written beside it (QuarnyBootCD.iso.sha256)\n"
    "  --list          the CD's architecture, then one line per plugin: name, display name, purpose,\n"
    "                  availability, folder, machine type of its menu programs\n"
    "  --placeholders  the placeholder values, then every placeholder's variants\n"
    "  --drivers DIR   the driver packages (.inf files with theirs) in the native folder DIR go to\n"
    "                  X:\\Drivers on the CD, where the menu program loads them when the CD starts\n"
    "  --boot-test     after the build, boot the ISO (and the USB stick image) in qemu with each\n"
    "                  firmware it serves (BIOS; UEFI for amd64) and report whether it reached the menu\n"
    "                  program, or the sample kit's boot code; a screenshot of each boot lies beside it\n"
    "  --boot-test-only FILE\n"
    "                  only that, for an image already made (a native path)\n"
    "  --boot-timeout SECONDS\n"
    "                  how long one boot may take (default 300)\n"
    "  --secure-boot   also boot with UEFI Secure Boot on (Debian's OVMF with Microsoft's keys)\n"
    "  --check-plugin FILE\n"
    "                  read one plugin file (a native path) as the creator does: the XML reader's\n"
    "                  error with its line, or every field, each detector with what it resolves to\n"
    "                  on this machine and whether it succeeds, and the menu buttons it would give\n"
    "An option's value may also follow it after \"=\" (--arch=amd64); \"--\" ends the options.\n"
    "Errors go to standard error.\n"
    "Exit status: 0 when the ISO was built with every chosen application (or the plugin file was read),\n"
    "1 when the run failed and no ISO was made (or the XML reader rejected the plugin file, a boot test\n"
    "did not reach its goal, or the USB stick could not be written), 2 when it could not start (or qemu\n"
    "or OVMF is missing for a boot test, or --usb-device's question was not answered yes), 3 when\n"
    "the ISO was built but applications that could not be copied were left out (the log names them).\n";

struct TOptions {
  bool List = false;
  bool Placeholders = false;
  bool Help = false;
  bool Version = false;
  std::optional<std::string> Kit;
  std::optional<std::string> Arch;
  std::optional<qbcd::TBootFiles> BootFiles;
  std::optional<std::vector<std::string>> Apps;
  std::optional<std::string> Output;    // "-": standard output
  std::optional<std::string> UsbImage;  // "-": standard output
  std::optional<std::string> UsbDevice;
  bool Yes = false;
  std::optional<std::string> CheckPlugin;
  std::optional<std::string> Drivers;
  bool BootTest = false;
  std::optional<std::string> BootTestOnly;
  int BootTimeout = 300;
  bool SecureBoot = false;
  bool Reproducible = false;
};

class TConsoleHost : public qbcd::IWizardHost {
 public:
  explicit TConsoleHost(qbcd::TConsoleLog& Log) : log_(Log) {}
  void ProcessMessages() override { std::fflush(stdout); }
  std::optional<std::string> ChooseFolder(const std::string&) override { return std::nullopt; }
  // A message starts on a line of its own, not at the end of a terminal's progress line.
  void ShowMessage(const std::string& Text) override {
    log_.Finish();
    std::cerr << Text << "\n";
  }

 private:
  qbcd::TConsoleLog& log_;
};

// Ends qbcd with its message on standard error and its exit status.
struct EStop {
  int ExitStatus;
  std::string Message;
};

// A choice that stops qbcd before anything is built. Any other exception before the build starts,
// a bad command line included, stops it the same way.
struct ERefused : EStop {
  explicit ERefused(std::string Text) : EStop{kExitRefused, std::move(Text)} {}
};

// The build, the copy of its ISO file or the plugin file checked failed.
struct EFailed : EStop {
  explicit EFailed(std::string Text) : EStop{kExitFailed, std::move(Text)} {}
};

std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
    parts.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The console speaks UTF-8, the creator Windows text. A name with no Windows form stays as typed,
// as the machine keeps such names.
std::string WindowsText(const std::string& typed) {
  return platform::AnsiFromUtf8(typed).value_or(typed);
}

// Prints a line of Windows text.
void PrintLine(std::ostream& out, const std::string& line) {
  out << platform::Utf8FromAnsi(line) << "\n";
}

int Seconds(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) == 0)
    throw cli::EUsage("--boot-timeout takes a number of seconds, not '" + text + "'");
  return std::stoi(text);
}

qbcd::TBootFiles BootFiles(const std::string& text) {
  if (const auto bootFiles = qbcd::BootFilesNamed(text)) return *bootFiles;
  throw cli::EUsage("--boot-files takes 2011 or 2023, not '" + text + "'");
}

TOptions ParseOptions(const std::vector<std::string>& args) {
  TOptions options;
  cli::TOptionReader reader(args);
  while (reader.Next()) {
    if (reader.IsFlag("--list"))
      options.List = true;
    else if (reader.IsFlag("--placeholders"))
      options.Placeholders = true;
    else if (reader.IsFlag("--help") || reader.IsFlag("-h"))
      options.Help = true;
    else if (reader.IsFlag("--version") || reader.IsFlag("-V"))
      options.Version = true;
    else if (reader.Is("--kit"))
      options.Kit = WindowsText(reader.Value("the kit's folder"));
    else if (reader.Is("--arch"))
      options.Arch = reader.Value("x86 or amd64");
    else if (reader.Is("--boot-files"))
      options.BootFiles = BootFiles(reader.Value("2011 or 2023"));
    else if (reader.Is("--apps") || reader.Is("-a"))
      options.Apps = SplitAtCommas(WindowsText(reader.Value("application names")));
    else if (reader.Is("--output") || reader.Is("-o"))
      options.Output = reader.Value("a file or - (standard output)");
    else if (reader.Is("--usb-image"))
      options.UsbImage = reader.Value("a file or - (standard output)");
    else if (reader.Is("--usb-device"))
      options.UsbDevice = reader.Value("a whole disk, such as /dev/sdb");
    else if (reader.IsFlag("--yes"))
      options.Yes = true;
    else if (reader.Is("--check-plugin"))
      options.CheckPlugin = reader.Value("a plugin file");
    else if (reader.Is("--drivers"))
      options.Drivers = reader.Value("a folder of driver packages");
    else if (reader.IsFlag("--boot-test"))
      options.BootTest = true;
    else if (reader.Is("--boot-test-only"))
      options.BootTestOnly = reader.Value("an ISO file or a USB image");
    else if (reader.Is("--boot-timeout"))
      options.BootTimeout = Seconds(reader.Value("a number of seconds"));
    else if (reader.IsFlag("--secure-boot"))
      options.SecureBoot = true;
    else if (reader.IsFlag("--reproducible"))
      options.Reproducible = true;
    else
      throw cli::EUsage(reader.Refusal("qbcd --help"));
  }
  return options;
}

// Text with the label's CR LF line breaks, as the terminal wants it.
std::string WithNewlines(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

// Page 1's status as the console shows it: the download address itself where the window offers a click.
std::string ConsoleStatus(const std::string& label) {
  std::string text = platform::Utf8FromAnsi(WithNewlines(label));
  const std::string click = "Click this text to download the AIK through your standard browser.";
  if (const size_t at = text.find(click); at != std::string::npos)
    text.replace(at, click.size(), std::string("Download the AIK from ") + qbcd::AIKDownloadAddress + ".");
  return text;
}

// An error of several lines, each with the program's name.
std::string EveryLinePrefixed(const std::string& text) {
  std::string prefixed;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (end > start)
      prefixed += (prefixed.empty() ? "" : "\n") + std::string("qbcd: ") + text.substr(start, end - start);
    start = end + 1;
  }
  return prefixed;
}

void PrintPlaceholders() {
  for (const std::string& line : qbcd::PathValues().Lines()) PrintLine(std::cout, line);
  for (const auto& entry : qbcd::PathVariants().Entries()) {
    std::string line = entry.Name;
    for (const std::string& value : entry.Values) line += "\t" + value;
    PrintLine(std::cout, line);
  }
}

// The architectures the kit offers, as "x86, amd64", or "none".
std::string OfferedArchitectures(const qbcd::TformQBCD& form) {
  std::string offered;
  for (const std::string& name : form.cbArchitectureItems) offered += (offered.empty() ? "" : ", ") + name;
  return offered.empty() ? "none" : offered;
}

void PrintPlugins(qbcd::TformQBCD& form) {
  for (const std::string& error : form.PluginErrors()) PrintLine(std::cerr, error);
  std::cout << "Architecture: " << form.cbArchitecture << " (the kit has: " << OfferedArchitectures(form) << ")\n";
  for (int i = 0; i < form.Repository().Count(); ++i) {
    qbcd::TApplicationPlugin& plugin = form.Repository().Items(i);
    const bool available = plugin.Available();
    PrintLine(std::cout, plugin.ApplicationNameID + "\t" + plugin.ApplicationDisplayName + "\t" + plugin.Purpose +
                             "\t" + (available ? "Available" : "Unavailable") + "\t" + plugin.AppPath() + "\t" +
                             (available ? qbcd::MenuProgramsMachineTypes(plugin) : ""));
  }
}

// The CD's architecture as asked, refused when the kit has no Windows PE of it.
void ChooseArchitecture(qbcd::TformQBCD& form, const std::optional<std::string>& arch) {
  if (!arch || form.cbArchitectureChange(*arch)) return;
  const auto known = qbcd::ArchitectureNamed(*arch);
  const std::string image = known ? " (" + form.Kit().ImageFile(*known) + ")" : "";
  throw ERefused{"qbcd: the kit has no " + *arch + " Windows PE" + image + "; it has: " + OfferedArchitectures(form)};
}

// The boot files as asked, refused when page 1 would not offer them: an x86 CD boots through BIOS
// only, and a kit without the boot files for 2023 has a Windows PE older than them.
void ChooseBootFiles(qbcd::TformQBCD& form, const std::optional<qbcd::TBootFiles>& bootFiles) {
  if (!bootFiles || form.cbBootFilesChange(qbcd::BootFilesName(*bootFiles))) return;
  const qbcd::TAutomatedInstallationKit& kit = form.Kit();
  if (kit.Architecture != qbcd::TAIKArchitecture::archAMD64)
    throw ERefused{std::string("qbcd: --boot-files 2023 is for an amd64 CD: an ") +
                   qbcd::ArchitectureName(kit.Architecture) +
                   " CD boots through BIOS only and has no UEFI boot files (--arch amd64 builds one)"};
  throw ERefused{"qbcd: the kit has no boot files for the 2023 certificate (no " + kit.BootImage2023File() +
                 "): its Windows PE is older than 2024; build with --boot-files 2011 or take the kit from a newer "
                 "Windows medium"};
}

size_t IndexOfApplication(qbcd::TApplicationRepository& repository, const std::string& name) {
  for (int i = 0; i < repository.Count(); ++i) {
    if (text_rules::SameTextAscii(repository.Items(i).ApplicationNameID, name)) return static_cast<size_t>(i);
  }
  throw ERefused{"qbcd: no plugin names the application \"" + platform::Utf8FromAnsi(name) +
                 "\"; qbcd --list shows the names"};
}

// The list as the wizard fills it, or the applications named, checked through the list's own rule as
// clicks on the check boxes would be; then the mouse is released.
void ChooseApplications(qbcd::TformQBCD& form, const std::optional<std::vector<std::string>>& names) {
  if (names) {
    for (size_t i = 0; i < form.lvApps.size(); ++i) form.SetItemChecked(i, false);
    for (const std::string& name : *names) {
      const size_t index = IndexOfApplication(form.Repository(), name);
      if (!form.SetItemChecked(index, true) && !form.lvApps[index].Checked)
        throw ERefused{"qbcd: the application \"" + platform::Utf8FromAnsi(name) +
                       "\" is not available on this machine"};
    }
  }
  form.lvAppsMouseUp();
  if (!form.aNext.Enabled) throw ERefused{"qbcd: no application is available to put on the CD"};
}

// The files the build writes, named as the console names them.
std::vector<qbcd::TBuildFile> BuildFiles(const qbcd::TAutomatedInstallationKit& kit) {
  std::vector<qbcd::TBuildFile> files;
  for (const auto& output : kit.Outputs) files.push_back({output->Name(), qbcd::ShownNativePath(output->Path(kit))});
  return files;
}

// After a successful build: the output the copy names goes to its target.
// Writes FILE.sha256 beside the native File (What names it in a message), as sha256sum -c reads it
// in File's folder; answers the line to print, with the full path.
std::string WriteChecksumBeside(const std::string& file, const std::string& what) {
  const auto digest = checksum::FileSha256Hex(file);
  if (!digest) throw EFailed{"qbcd: could not read the " + what + " " + file + " to take its checksum"};
  std::ofstream out(file + ".sha256", std::ios::binary | std::ios::trunc);
  out << checksum::ChecksumLine(*digest, fs::path(file).filename().string()) << "\n";
  if (!out.flush()) throw EFailed{"qbcd: could not write " + file + ".sha256"};
  return checksum::ChecksumLine(*digest, file);
}

// A checksum of an earlier build must not stay beside a file this build replaces.
void RemoveChecksumBeside(const std::string& file) {
  std::error_code ignored;
  fs::remove(file + ".sha256", ignored);
}

// A copy into a file gets its own checksum file in a reproducible build, taken of the copy.
void CopyOutput(qbcd::TformQBCD& form, const qbcd::TOutputCopy& copy, bool withChecksum, qbcd::TConsoleLog& log) {
  const auto& kit = form.Kit();
  RefuseBuildFilesAsTarget(copy, BuildFiles(kit));
  for (const auto& output : kit.Outputs) {
    if (output->Name() != copy.Output) continue;
    const std::string target = qbcd::TargetName(copy);
    if (const auto failure = qbcd::CopyOutput(qbcd::ShownNativePath(output->Path(kit)), copy))
      throw EFailed{"qbcd: could not copy the " + copy.Output + " to " + target + ": " + *failure + "; it stays at " +
                    output->Path(kit)};
    log.Note("The " + copy.Output + " was copied to " + target + ".");
    if (copy.File.empty() || copy.InPlace) continue;
    if (withChecksum)
      log.Note(WriteChecksumBeside(copy.File.string(), copy.Output));
    else
      RemoveChecksumBeside(copy.File.string());
  }
}

// The copies the options ask for, each refused before the build when it could not even begin.
std::vector<qbcd::TOutputCopy> OutputCopies(const TOptions& options) {
  std::vector<qbcd::TOutputCopy> copies;
  if (options.Output) copies.push_back(qbcd::OutputCopyTo("--output", qbcd::IsoFileOutput()->Name(), *options.Output));
  if (options.UsbImage)
    copies.push_back(qbcd::OutputCopyTo("--usb-image", qbcd::UsbImageOutput("")->Name(), *options.UsbImage));
  return copies;
}

// The stick's disk is checked before the build too, so that a run that could not write it never starts.
void CheckUsbDeviceBeforeBuild(const TOptions& options) {
  if (!options.UsbDevice) return;
  try {
    const auto devices = platform::SystemBlockDevices();
    qbcd::RefuseUnwritableDevice(*devices, qbcd::CheckUsbDevice(*devices, *options.UsbDevice, 0));
    qbcd::RefuseUnattendedWrite(*options.UsbDevice, options.Yes, platform::StandardInputIsTerminal());
  } catch (const qbcd::EUsbDeviceRefused& refused) {
    throw ERefused{std::string("qbcd: ") + refused.what()};
  }
}

// The disk checked again now that the image's size is known, and its partitions may have been mounted
// meanwhile; then the question, unless --yes answered it.
qbcd::TUsbDevice ConfirmedUsbDevice(platform::IBlockDevices& devices, const TOptions& options,
                                    const std::string& imageName, const std::string& image, const std::string& kept,
                                    qbcd::TConsoleLog& log) {
  std::error_code error;
  const uint64_t size = fs::file_size(image, error);
  const std::string stays = "; the " + imageName + " stays at " + kept;
  try {
    const qbcd::TUsbDevice device = qbcd::CheckUsbDevice(devices, *options.UsbDevice, size);
    if (options.Yes) return device;
    log.Finish();
    if (qbcd::IsYes(platform::AskOnTerminal(qbcd::WriteQuestion(device, imageName, size)))) return device;
  } catch (const qbcd::EUsbDeviceRefused& refused) {
    throw EFailed{std::string("qbcd: ") + refused.what() + stays};
  }
  throw ERefused{"qbcd: nothing was written to " + *options.UsbDevice + stays};
}

// After a successful build: the USB stick image onto the disk --usb-device names.
void WriteUsbDevice(qbcd::TformQBCD& form, const TOptions& options, qbcd::TConsoleLog& log) {
  const auto& kit = form.Kit();
  const std::string imageName = qbcd::UsbImageOutput("")->Name();
  for (const auto& output : kit.Outputs) {
    if (output->Name() != imageName) continue;
    const std::string image = qbcd::ShownNativePath(output->Path(kit));
    const auto devices = platform::SystemBlockDevices();
    const qbcd::TUsbDevice device = ConfirmedUsbDevice(*devices, options, imageName, image, output->Path(kit), log);
    if (const auto failure = qbcd::WriteUsbDevice(*devices, device, image, log))
      throw EFailed{"qbcd: could not write the " + imageName + " to " + device.Path + ": " + *failure};
    log.Note("The " + imageName + " was written to " + qbcd::ShownDevice(device) + " and read back.");
  }
}

// Finish: from here on an error is the build's failure, not a refusal to start.
bool Build(qbcd::TformQBCD& form) {
  try {
    form.aFinishExecute();
  } catch (const std::exception& error) {
    throw EFailed{std::string("qbcd: ") + error.what()};
  }
  return form.RunSucceeded();
}

void ChooseDrivers(qbcd::TformQBCD& form, const std::string& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw ERefused{"qbcd: --drivers " + folder + " is no folder"};
  const std::string windowsFolder = platform::WindowsPathOf(fs::absolute(folder).string());
  if (!qbcd::TformQBCD::DriverPackagesIn(windowsFolder))
    throw ERefused{"qbcd: --drivers " + folder + " holds no driver package (no .inf file)"};
  form.editDriversPath = windowsFolder;
}

// Pages 1 and 2 as the options fill them in; throws ERefused where a page would not let the user on.
void FillInPages(qbcd::TformQBCD& form, const TOptions& options, qbcd::TConsoleLog& log) {
  if (options.Kit) form.editAIKPathChange(*options.Kit);
  const std::string status = ConsoleStatus(form.labelAIKStatus);
  if (!form.aNext.Enabled) throw ERefused{EveryLinePrefixed(status)};
  log.Note(status);
  ChooseArchitecture(form, options.Arch);
  ChooseBootFiles(form, options.BootFiles);
  form.aNextExecute();
  ChooseApplications(form, options.Apps);
  if (options.Drivers) ChooseDrivers(form, *options.Drivers);
}

// Boots Image in qemu with each firmware it serves; one line per firmware, and the exit status of
// the test: 0 every one reached its goal, 1 one did not, 2 qemu or OVMF is missing.
int BootTest(const std::string& image, qbcd::TAIKArchitecture architecture, const TOptions& options,
             qbcd::TConsoleLog& log) {
  boottest::TBootTestOptions test;
  test.ImagePath = image;
  test.Kind = boottest::ImageKindOf(image).value_or(boottest::EImageKind::UsbDisk);
  test.Architecture = architecture;
  test.TimeoutSeconds = options.BootTimeout;
  test.SecureBoot = options.SecureBoot;
  test.Log = [&log](const std::string& line) { log.Note(line); };
  const boottest::TBootTestResult result = boottest::RunBootTest(test);
  if (!result.MissingTools.empty()) throw ERefused{"qbcd: " + result.MissingTools};
  for (const auto& firmware : result.Firmwares) log.Note(boottest::Describe(firmware));
  return result.ExitCode();
}

// An image made before: a CD boots as its boot catalog says, a USB image as --arch says.
int BootTestOnly(const std::string& image, const TOptions& options) {
  std::error_code error;
  if (!fs::is_regular_file(image, error) && !fs::is_block_file(image, error))
    throw ERefused{"qbcd: there is no image " + image + " to boot"};
  const auto named = options.Arch ? qbcd::ArchitectureNamed(*options.Arch) : std::nullopt;
  if (options.Arch && (!named || *named == qbcd::TAIKArchitecture::archIA64))
    throw ERefused{"qbcd: --arch takes x86 or amd64, not '" + *options.Arch + "'"};
  const auto architecture =
      named ? *named : boottest::CdArchitectureOf(image).value_or(qbcd::TAIKArchitecture::archAMD64);
  qbcd::TConsoleLog log(std::cout, platform::StandardOutputIsTerminal());
  return BootTest(image, architecture, options, log);
}

// SOURCE_DATE_EPOCH's time; nullopt when it is not set. One that is no number refuses the build.
std::optional<int64_t> GivenEpoch() {
  try {
    return reproducible::SourceDateEpoch();
  } catch (const reproducible::EBadEpoch& error) {
    throw ERefused{std::string("qbcd: ") + error.what()};
  }
}

// The newest modification time of the file or anything below the folder at Path, in seconds since 1970.
int64_t NewestTime(const fs::path& path) {
  std::error_code error;
  int64_t newest = 0;
  auto consider = [&newest](const fs::path& entry) {
    std::error_code ignored;
    const auto time = fs::last_write_time(entry, ignored);
    if (ignored) return;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(time));
    newest = std::max<int64_t>(newest, seconds.time_since_epoch().count());
  };
  consider(path);
  if (fs::is_directory(path, error))
    for (auto entry = fs::recursive_directory_iterator(path, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
      consider(entry->path());
  return newest;
}

// --reproducible without SOURCE_DATE_EPOCH: the build's time is the newest among what it is made of,
// so that it changes only when they do. The kit's folder of the architecture holds its image and its
// boot files.
void SetEpochFromInputs(qbcd::TformQBCD& form, qbcd::TConsoleLog& log) {
  const auto& kit = form.Kit();
  std::vector<std::string> inputs{
      fs::path(qbcd::ShownNativePath(kit.ImageFile(kit.Architecture))).parent_path().parent_path().string(),
      qbcd::ShownNativePath(form.MenuProgramPath())};
  for (const qbcd::TListItem& item : form.lvApps) {
    // An application without a folder is left out of the CD: it brings nothing.
    const std::string folder = form.Repository().Items(item.Index).AppPath();
    if (item.Checked && !folder.empty()) inputs.push_back(qbcd::ShownNativePath(folder));
  }
  int64_t epoch = 0;
  for (const std::string& input : inputs) epoch = std::max(epoch, NewestTime(input));
  setenv(reproducible::kEpochVariable, std::to_string(epoch).c_str(), 1);
  log.Note(std::string("Reproducible build: ") + reproducible::kEpochVariable + "=" + std::to_string(epoch) +
           ", the newest time among its inputs.");
}

// Each output's SHA-256, printed and written beside it as sha256sum writes it, so that
// `sha256sum -c` in its folder checks it.
void WriteChecksums(const qbcd::TAutomatedInstallationKit& kit, qbcd::TConsoleLog& log) {
  for (const auto& output : kit.Outputs)
    log.Note(WriteChecksumBeside(qbcd::ShownNativePath(output->Path(kit)), output->Name()));
}

void RemoveChecksums(const qbcd::TAutomatedInstallationKit& kit) {
  for (const auto& output : kit.Outputs) RemoveChecksumBeside(qbcd::ShownNativePath(output->Path(kit)));
}

int CreateCD(qbcd::TformQBCD& form, const TOptions& options, const std::vector<qbcd::TOutputCopy>& copies,
             qbcd::TConsoleLog& log) {
  form.FormShow();
  try {
    FillInPages(form, options, log);
  } catch (const ERefused&) {
    // A run refused before it started leaves no empty log file behind.
    form.RemoveEmptyLogFile();
    throw;
  }
  const bool reproducibleBuild = GivenEpoch().has_value() || options.Reproducible;
  if (options.Reproducible && !GivenEpoch()) SetEpochFromInputs(form, log);
  RemoveChecksums(form.Kit());
  form.aNextExecute();
  if (!Build(form)) return kExitFailed;
  if (reproducibleBuild) WriteChecksums(form.Kit(), log);
  for (const auto& copy : copies) CopyOutput(form, copy, reproducibleBuild, log);
  if (options.UsbDevice) WriteUsbDevice(form, options, log);
  if (!form.labelISOPath.empty()) log.Note(form.labelISOPath);
  const int built = form.LeftOutApplications().empty() ? kExitSuccess : kExitLeftOut;
  if (!options.BootTest) return built;
  // Every image the build made boots, the ISO first; one that did not reach its goal fails the test.
  int tested = kExitSuccess;
  const auto& kit = form.Kit();
  for (const auto& output : kit.Outputs)
    tested = std::max(tested, BootTest(qbcd::ShownNativePath(output->Path(kit)), kit.Architecture, options, log));
  return tested == kExitSuccess ? built : tested;
}

// Exit status 0 when the file was read, 1 when the XML reader rejected it.
int CheckPlugin(const std::string& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) throw ERefused{"qbcd: there is no plugin file " + file};
  const qbcd::TPluginCheck check = qbcd::CheckPluginFile(platform::WindowsPathOf(file));
  if (!check.WellFormed) throw EFailed{"qbcd: the XML reader rejected " + file + " at " + check.Lines.front()};
  std::cout << "plugin file " << file << "\n";
  for (const std::string& line : check.Lines) PrintLine(std::cout, line);
  return kExitSuccess;
}

int Run(const std::vector<std::string>& args) {
  const TOptions options = ParseOptions(args);
  if (options.Help) {
    std::cout << kUsage;
    return kExitSuccess;
  }
  if (options.Version) {
    std::cout << "qbcd (QuarnyBootCD) " << QBCD_VERSION << "\n";
    return kExitSuccess;
  }
  for (const auto& [given, option] :
       {std::pair{options.Output.has_value(), "--output"}, std::pair{options.UsbImage.has_value(), "--usb-image"},
        std::pair{options.UsbDevice.has_value(), "--usb-device"}})
    if (given && (options.List || options.Placeholders || options.CheckPlugin))
      throw cli::EUsage(std::string(option) + " goes with a build, not with --list, --placeholders or --check-plugin");
  if (options.Yes && !options.UsbDevice)
    throw cli::EUsage("--yes answers the question of --usb-device, which is not given");
  if (options.Output == "-" && options.UsbImage == "-")
    throw cli::EUsage("--output - and --usb-image - cannot both write to standard output");
  const std::vector<qbcd::TOutputCopy> copies = OutputCopies(options);
  if (options.BootTestOnly) return BootTestOnly(*options.BootTestOnly, options);
  GivenEpoch();
  qbcd::InitializeCreator();
  if (options.Placeholders) {
    PrintPlaceholders();
    return kExitSuccess;
  }
  if (options.CheckPlugin) return CheckPlugin(*options.CheckPlugin);
  qbcd::TConsoleLog log(std::cout, platform::StandardOutputIsTerminal());
  TConsoleHost host(log);
  qbcd::TformQBCD form(host, platform::OwnCompanionWindowsFolder(platform::ECompanions::Data),
                       platform::OwnCompanionWindowsFolder(platform::ECompanions::Helpers));
  form.NativePathOf = qbcd::ShownNativePath;
  form.KitInstallHint = qbcd::MachineKitHint;
  form.MediaInstallHint = qbcd::MachineMediaHint;
  form.memoAction.OnWrite = [&log](qbcd::TMemo::TWrite write, const std::string& line) { log.Write(write, line); };
  form.FormCreate();
  if (options.UsbImage || options.UsbDevice) form.Kit().Outputs.push_back(qbcd::UsbImageOutput(form.HelperFolder()));
  for (const auto& copy : copies) RefuseBuildFilesAsTarget(copy, BuildFiles(form.Kit()));
  if (options.List) {
    form.editAIKPathChange(options.Kit.value_or(form.Kit().AIKPath));
    ChooseArchitecture(form, options.Arch);
    PrintPlugins(form);
    return kExitSuccess;
  }
  CheckUsbDeviceBeforeBuild(options);
  return CreateCD(form, options, copies, log);
}

}  // namespace

// Errors and refusals go to standard error, after what qbcd printed before them.
int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EStop& stop) {
    std::cout.flush();
    std::cerr << stop.Message << "\n";
    return stop.ExitStatus;
  } catch (const std::exception& error) {
    // The build's own errors are EFailed: this one came before it started (no machine, say).
    std::cout.flush();
    std::cerr << "qbcd: " << error.what() << "\n";
    return kExitRefused;
  }
}
