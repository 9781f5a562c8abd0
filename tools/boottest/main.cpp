// qbcd-boottest: boots a CD or USB disk image in qemu under each firmware it serves and prints one
// line per firmware. Exit status 0 when every firmware reached its goal, 1 when one did not, 2 when
// qemu or OVMF is missing or the command line cannot start.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "shared/cli/option_reader.h"
#include "tools/boottest/boot_test.h"

namespace {

// Printed on --help to stdout, and after any usage error to stderr.
constexpr char kUsage[] =
    "Usage: qbcd-boottest IMAGE [--arch x86|amd64] [--usb | --cd] [--boot-timeout SECONDS] [--secure-boot]\n"
    "Boots IMAGE (a CD image or a USB disk image) in qemu: an x86 image with a BIOS, an amd64 image with a\n"
    "BIOS and with UEFI (and with Secure Boot under --secure-boot), and reports whether each reached the\n"
    "menu program or the sample boot code. IMAGE's kind is read from the file unless --usb or --cd says it.\n"
    "Exit status: 0 all reached, 1 one did not, 2 qemu or OVMF missing.\n";

// The images boot tests know: x86 ones boot from a BIOS only, amd64 ones from a BIOS and from UEFI.
qbcd::TAIKArchitecture ArchitectureNamed(const std::string& name) {
  // ArchitectureNamed also knows archIA64, which has no boot run here, so it is refused like an
  // unknown name.
  const auto named = qbcd::ArchitectureNamed(name);
  if (!named || *named == qbcd::TAIKArchitecture::archIA64)
    throw cli::EUsage("--arch takes x86 or amd64, not " + name + ".");
  return *named;
}

// stoi throws when there are no digits or the value does not fit in an int, and both cases end in
// the usage error. used != size refuses trailing text: "30s" stops after 2 of 3 characters. "0"
// and "-5" parse but fail the test for a value above 0.
int TimeoutNamed(const std::string& text) {
  size_t used = 0;
  int seconds = 0;
  try {
    seconds = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || seconds <= 0)
    throw cli::EUsage("--boot-timeout takes a number of seconds above 0, not " + text + ".");
  return seconds;
}

// Kind stays empty unless --usb or --cd is given, so main can tell an explicit choice from the
// kind read from the file.
struct TCommandLine {
  boottest::TBootTestOptions Options;
  std::optional<boottest::EImageKind> Kind;
  bool Help = false;
};

// Options may come in any order, and a later --arch, --usb or --cd overrides an earlier one. The
// first word that is not an option becomes the image, and a second one is an error. --help lifts
// the need for an image.
TCommandLine ReadCommandLine(int argc, char** argv) {
  TCommandLine line;
  cli::TOptionReader reader(std::vector<std::string>(argv + 1, argv + argc));
  while (reader.Next()) {
    if (reader.IsFlag("--help")) {
      line.Help = true;
    } else if (reader.Is("--arch")) {
      line.Options.Architecture = ArchitectureNamed(reader.Value("x86 or amd64"));
    } else if (reader.IsFlag("--usb")) {
      line.Kind = boottest::EImageKind::UsbDisk;
    } else if (reader.IsFlag("--cd")) {
      line.Kind = boottest::EImageKind::Cd;
    } else if (reader.Is("--boot-timeout")) {
      line.Options.TimeoutSeconds = TimeoutNamed(reader.Value("a number of seconds"));
    } else if (reader.IsFlag("--secure-boot")) {
      line.Options.SecureBoot = true;
    } else if (reader.IsOption()) {
      throw cli::EUsage("Unknown option " + reader.Current() + ".");
    } else if (line.Options.ImagePath.empty()) {
      line.Options.ImagePath = reader.Current();
    } else {
      throw cli::EUsage("Only one image can be booted at a time; " + reader.Current() + " is one too many.");
    }
  }
  if (!line.Help && line.Options.ImagePath.empty()) throw cli::EUsage("Name the image to boot.");
  return line;
}

}  // namespace

// Usage errors and an unreadable image exit with 2 before any qemu run.
int main(int argc, char** argv) {
  TCommandLine line;
  try {
    line = ReadCommandLine(argc, argv);
  } catch (const cli::EUsage& error) {
    std::cerr << error.what() << "\n" << kUsage;
    return 2;
  }
  if (line.Help) {
    std::cout << kUsage;
    return 0;
  }
  std::optional<boottest::EImageKind> kind = boottest::ImageKindOf(line.Options.ImagePath);
  // The file is read for its kind even when --usb or --cd is given, so an unreadable path is
  // refused either way; it must also be a regular file.
  if (!kind || !std::filesystem::is_regular_file(line.Options.ImagePath)) {
    std::cerr << "The image " << line.Options.ImagePath << " cannot be read.\n";
    return 2;
  }
  // An explicit --usb or --cd replaces the kind read from the file.
  line.Options.Kind = line.Kind.value_or(*kind);
  // std::endl flushes each progress line, so it shows while the long qemu run goes on.
  line.Options.Log = [](const std::string& text) { std::cout << text << std::endl; };
  boottest::TBootTestResult result = boottest::RunBootTest(line.Options);
  if (!result.MissingTools.empty()) std::cerr << result.MissingTools << "\n";
  for (const boottest::TFirmwareResult& firmware : result.Firmwares) std::cout << boottest::Describe(firmware) << "\n";
  return result.ExitCode();
}
