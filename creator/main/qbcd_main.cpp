// qbcd: the wizard driven from the command line, for scripts and end-to-end tests. It walks the
// same pages and handlers as the window: first show, Next, the application choice, Next, Finish.
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "creator/main/form_qbcd.h"
#include "creator/main/startup.h"
#include "creator/paths/path_tables.h"
#include "creator/paths/placeholders.h"
#include "creator/plugins/application_repository.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;

constexpr const char* kUsage =
    "Usage: qbcd [--kit WINPATH] [--arch x86|amd64] [--apps NAME[,NAME...]]\n"
    "       qbcd --list | --placeholders | --help | --version\n"
    "\n"
    "Builds a boot CD image as the wizard does: finds the kit, checks every available application\n"
    "(or only those --apps names), and runs the CD creation, printing every log line.\n"
    "  --kit WINPATH   the kit's folder, as if typed into the wizard's path field\n"
    "  --arch ARCH     the CD's architecture, one the kit has (default: x86 when it has it, else amd64);\n"
    "                  an amd64 CD boots with BIOS and with UEFI, and runs 64-bit programs only\n"
    "  --apps NAMES    check only these applications (their plugin names, any letter case)\n"
    "  --list          the CD's architecture, then one line per plugin: name, display name, purpose,\n"
    "                  availability, folder, machine type of its menu programs\n"
    "  --placeholders  the placeholder values, then every placeholder's variants\n"
    "Exit status: 0 when the ISO was built, 1 when the run failed, 2 when it could not start.\n";

struct TOptions {
  bool List = false;
  bool Placeholders = false;
  bool Help = false;
  bool Version = false;
  std::optional<std::string> Kit;
  std::optional<std::string> Arch;
  std::optional<std::vector<std::string>> Apps;
};

class TConsoleHost : public qbcd::IWizardHost {
 public:
  void ProcessMessages() override { std::fflush(stdout); }
  std::optional<std::string> ChooseFolder(const std::string&) override { return std::nullopt; }
  void ShowMessage(const std::string& Text) override { std::cerr << Text << "\n"; }
};

// Thrown for a command line or a choice that stops qbcd before anything is built.
struct ERefused {
  std::string Message;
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

std::string ValueOf(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) throw ERefused{"qbcd: " + args[i] + " needs a value"};
  return args[++i];
}

TOptions ParseOptions(const std::vector<std::string>& args) {
  TOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--list")
      options.List = true;
    else if (arg == "--placeholders")
      options.Placeholders = true;
    else if (arg == "--help" || arg == "-h")
      options.Help = true;
    else if (arg == "--version")
      options.Version = true;
    else if (arg == "--kit")
      options.Kit = ValueOf(args, i);
    else if (arg == "--arch")
      options.Arch = ValueOf(args, i);
    else if (arg == "--apps")
      options.Apps = SplitAtCommas(ValueOf(args, i));
    else
      throw ERefused{"qbcd: unknown option " + arg + "\n" + kUsage};
  }
  return options;
}

// Text with the label's CR LF line breaks, as the terminal wants it.
std::string WithNewlines(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

void PrintPlaceholders() {
  for (const std::string& line : qbcd::PathValues().Lines()) std::cout << line << "\n";
  for (const auto& entry : qbcd::PathVariants().Entries()) {
    std::cout << entry.Name;
    for (const std::string& value : entry.Values) std::cout << "\t" << value;
    std::cout << "\n";
  }
}

// Plugin texts hold ISO 8859-1 code points (what the plugin reader decodes UTF-8 into); a terminal
// wants UTF-8 back.
std::string Utf8FromLatin1(const std::string& text) {
  std::string utf8;
  for (unsigned char c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

// The architectures the kit offers, as "x86, amd64", or "none".
std::string OfferedArchitectures(const qbcd::TformQBCD& form) {
  std::string offered;
  for (const std::string& name : form.cbArchitectureItems) offered += (offered.empty() ? "" : ", ") + name;
  return offered.empty() ? "none" : offered;
}

void PrintPlugins(qbcd::TformQBCD& form) {
  std::cout << "Architecture: " << form.cbArchitecture << " (the kit has: " << OfferedArchitectures(form) << ")\n";
  for (int i = 0; i < form.Repository().Count(); ++i) {
    qbcd::TApplicationPlugin& plugin = form.Repository().Items(i);
    const bool available = plugin.Available();
    std::cout << plugin.ApplicationNameID << "\t" << Utf8FromLatin1(plugin.ApplicationDisplayName) << "\t"
              << Utf8FromLatin1(plugin.Purpose) << "\t" << (available ? "Available" : "Unavailable") << "\t"
              << plugin.AppPath() << "\t" << (available ? qbcd::TformQBCD::MenuProgramsMachineTypes(plugin) : "")
              << "\n";
  }
}

// The CD's architecture as asked, refused when the kit has no Windows PE of it.
void ChooseArchitecture(qbcd::TformQBCD& form, const std::optional<std::string>& arch) {
  if (!arch || form.cbArchitectureChange(*arch)) return;
  throw ERefused{"qbcd: the kit has no " + *arch + " Windows PE (Tools\\PETools\\" + *arch +
                 "\\winpe.wim); it has: " + OfferedArchitectures(form)};
}

size_t IndexOfApplication(qbcd::TApplicationRepository& repository, const std::string& name) {
  for (int i = 0; i < repository.Count(); ++i) {
    if (qbcd::SameText(repository.Items(i).ApplicationNameID, name)) return static_cast<size_t>(i);
  }
  throw ERefused{"qbcd: no plugin names the application \"" + name + "\"; qbcd --list shows the names"};
}

// Checks through the list's own rule, as clicks on the check boxes would, then releases the mouse.
void ChooseApplications(qbcd::TformQBCD& form, const std::optional<std::vector<std::string>>& names) {
  if (!names) {
    for (size_t i = 0; i < form.lvApps.size(); ++i) form.SetItemChecked(i, true);
  } else {
    for (size_t i = 0; i < form.lvApps.size(); ++i) form.SetItemChecked(i, false);
    for (const std::string& name : *names) {
      const size_t index = IndexOfApplication(form.Repository(), name);
      if (!form.SetItemChecked(index, true) && !form.lvApps[index].Checked)
        throw ERefused{"qbcd: the application \"" + name + "\" is not available on this machine"};
    }
  }
  form.lvAppsMouseUp();
  if (!form.aNext.Enabled) throw ERefused{"qbcd: no application is available to put on the CD"};
}

int CreateCD(qbcd::TformQBCD& form, const TOptions& options) {
  form.FormShow();
  if (options.Kit) form.editAIKPathChange(*options.Kit);
  std::cout << WithNewlines(form.labelAIKStatus) << "\n";
  if (!form.aNext.Enabled) return kExitRefused;
  ChooseArchitecture(form, options.Arch);
  form.aNextExecute();
  ChooseApplications(form, options.Apps);
  form.aNextExecute();
  form.aFinishExecute();
  return form.RunSucceeded() ? kExitSuccess : kExitFailed;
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
  qbcd::InitializeCreator();
  if (options.Placeholders) {
    PrintPlaceholders();
    return kExitSuccess;
  }
  TConsoleHost host;
  qbcd::TformQBCD form(host, qbcd::OwnProgramFolder());
  form.NativePathOf = qbcd::ShownNativePath;
  form.KitInstallHint = qbcd::MachineKitHint;
  form.memoAction.OnWrite = [](qbcd::TMemo::TWrite, const std::string& line) { std::cout << line << "\n"; };
  form.FormCreate();
  if (options.List) {
    form.editAIKPathChange(options.Kit.value_or(form.Kit().AIKPath));
    ChooseArchitecture(form, options.Arch);
    PrintPlugins(form);
    return kExitSuccess;
  }
  return CreateCD(form, options);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ERefused& refused) {
    std::cout.flush();
    std::cerr << refused.Message << "\n";
    return kExitRefused;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "qbcd: " << error.what() << "\n";
    return kExitFailed;
  }
}
