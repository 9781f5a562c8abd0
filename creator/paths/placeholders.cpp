/*
 * Builds the process-wide placeholder tables and resolves texts against them. BuildPathTables
 * clears both tables and runs FillPathValues twice, once for the 64-bit registry view and once for
 * the 32-bit view, merging PathValues into PathVariants after each pass. Each pass takes folders
 * from the shell, then registry rows, then copies and derivations. Registry reads and template
 * copies fill only names still empty, unless a row sets Overwrite. SolvePath then puts values from
 * PathValues in place of the names in a text.
 */
#include "creator/paths/placeholders.h"

#include <cctype>
#include <exception>
#include <iterator>

#include "base/text_rules.h"
#include "creator/paths/path_variants.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"

namespace qbcd {
namespace {

using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;

// Each row whose CSIDL is not -1 becomes one "<$NAME>" line in AppendShellFolders. Rows with -1
// are filled by other steps of FillPathValues, and FIXEDDRIVES goes only into PathVariants.
const TPathSolveConfig kShellFolders[] = {
    {-1, "FIXEDDRIVES"},
    {-1, "SYSDRIVE"},
    {0x24, "WINDIR"},
    {-1, "WINDIR2"},
    {0x25, "SYSDIR"},
    {-1, "SYSDIR2"},
    {0x14, "FONTS"},
    {0x03, "CONTROLS"},
    {-1, "SYSCPLDIR"},
    {-1, "PATH"},
    {0x26, "PROGRAMFILES"},
    {0x2B, "COMMONPROGRAMFILES"},
    {0x3E, "PROFILES"},
    {0x28, "PROFILE"},
    {0x1A, "APPDATA"},
    {-1, "QUICKLAUNCH"},
    {0x00, "ADESKTOP"},
    {0x10, "DESKTOP"},
    {0x06, "FAVORITES"},
    {-1, "LOCALSETTINGS"},
    {0x1C, "LOCALAPPDATA"},
    {0x05, "PERSONAL"},
    {0x0C, "MYDOCUMENTS"},
    {0x0D, "MYMUSIC"},
    {0x0E, "MYVIDEO"},
    {0x13, "NETHOOD"},
    {0x1B, "PRINTHOOD"},
    {0x08, "RECENT"},
    {0x09, "SENDTO"},
    {0x0B, "STARTMENU"},
    {0x02, "PROGRAMS"},
    {0x1D, "ALTSTARTUP"},
    {0x07, "STARTUP"},
    {0x15, "TEMPLATES"},
    {0x23, "COMMONAPPDATA"},
    {-1, "COMMONQUICKLAUNCH"},
    {0x19, "COMMONDESKTOP"},
    {0x2E, "COMMONDOCUMENTS"},
    {0x2E, "COMMONDOCUMENTS"},
    {0x35, "COMMONMUSIC"},
    {0x37, "COMMONVIDEO"},
    {0x1F, "COMMONFAVORITES"},
    {0x16, "COMMONSTARTMENU"},
    {0x17, "COMMONPROGRAMS"},
    {0x1E, "COMMONALTSTARTUP"},
    {0x18, "COMMONSTARTUP"},
    {0x2D, "COMMONTEMPLATES"},
};

// The macro has no leading "Software\", so machine rows get softwareBase in front. The user macro
// adds "Software\" itself, and those rows are read from the hive root.
#define QBCD_SHELL_FOLDERS "Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\"
#define QBCD_USER_SHELL_FOLDERS "Software\\" QBCD_SHELL_FOLDERS

// Machine rows are read under softwareBase, so in the 32-bit pass they may come from Wow6432Node.
// User rows run only in the 32-bit pass. The two ...Dir rows overwrite what the shell gave, and
// the PATH row keeps only the text before the first ';'.
const TPathRegistryUpdaterRecord kRegistryRows[] = {
    {"<$COMMONDESKTOP>", kHkeyLocalMachine, QBCD_SHELL_FOLDERS, "Common Desktop", false, false, false, "", ""},
    {"<$COMMONAPPDATA>", kHkeyLocalMachine, QBCD_SHELL_FOLDERS, "Common AppData", false, false, false, "", ""},
    {"<$COMMONSTARTUP>", kHkeyLocalMachine, QBCD_SHELL_FOLDERS, "Common Startup", false, false, false, "", ""},
    {"<$COMMONSTARTMENU>", kHkeyLocalMachine, QBCD_SHELL_FOLDERS, "Common Start Menu", false, false, false, "", ""},
    {"<$COMMONPROGRAMS>", kHkeyLocalMachine, QBCD_SHELL_FOLDERS, "Common Programs", false, false, false, "", ""},
    {"<$COMMONFAVORITES>", kHkeyLocalMachine, QBCD_SHELL_FOLDERS, "Common Favorites", false, false, false, "", ""},
    {"<$COMMONTEMPLATES>", kHkeyLocalMachine, QBCD_SHELL_FOLDERS, "Common Templates", false, false, false, "", ""},
    {"<$COMMONDOCUMENTS>", kHkeyLocalMachine, QBCD_SHELL_FOLDERS, "Common Documents", false, false, false, "", ""},
    {"<$COMMONPROGRAMFILES>", kHkeyLocalMachine, "Microsoft\\Windows\\CurrentVersion\\", "CommonFilesDir", false, false,
     true, "", ""},
    {"<$PROGRAMFILES>", kHkeyLocalMachine, "Microsoft\\Windows\\CurrentVersion\\", "ProgramFilesDir", false, false,
     true, "", ""},
    {"<$DESKTOP>", kHkeyCurrentUser, QBCD_USER_SHELL_FOLDERS, "Desktop", true, true, false, "", ""},
    {"<$APPDATA>", kHkeyCurrentUser, QBCD_USER_SHELL_FOLDERS, "AppData", true, true, false, "", ""},
    {"<$STARTUP>", kHkeyCurrentUser, QBCD_USER_SHELL_FOLDERS, "Startup", true, true, false, "", ""},
    {"<$STARTMENU>", kHkeyCurrentUser, QBCD_USER_SHELL_FOLDERS, "Start Menu", true, true, false, "", ""},
    {"<$PROGRAMS>", kHkeyCurrentUser, QBCD_USER_SHELL_FOLDERS, "Programs", true, true, false, "", ""},
    {"<$FAVORITES>", kHkeyCurrentUser, QBCD_USER_SHELL_FOLDERS, "Favorites", true, true, false, "", ""},
    {"<$TEMPLATES>", kHkeyCurrentUser, QBCD_USER_SHELL_FOLDERS, "Templates", true, true, false, "", ""},
    {"<$PERSONAL>", kHkeyCurrentUser, QBCD_USER_SHELL_FOLDERS, "Personal", true, true, false, "", ""},
    {"<$LOCALAPPDATA>", kHkeyCurrentUser, QBCD_USER_SHELL_FOLDERS, "Local AppData", true, true, false, "", ""},
    {"<$LOCALSETTINGS>", kHkeyCurrentUser, QBCD_USER_SHELL_FOLDERS, "Local Settings", true, true, false, "", ""},
    {"<$PATH>", kHkeyCurrentUser, "Environment\\", "PATH", false, true, false, "", ";"},
};

#undef QBCD_USER_SHELL_FOLDERS
#undef QBCD_SHELL_FOLDERS

// Applied after the registry rows and only to empty targets. For example, <$COMMONPROGRAMS> takes
// <$PROGRAMS>'s value when no common folder was found.
const TTemplateCopyRecord kTemplateRows[] = {
    {"<$COMMONALTSTARTUP>", "<$COMMONSTARTUP>"},
    {"<$COMMONSTARTMENU>", "<$STARTMENU>"},
    {"<$COMMONPROGRAMS>", "<$PROGRAMS>"},
    {"<$COMMONFAVORITES>", "<$FAVORITES>"},
    {"<$ALTSTARTUP>", "<$STARTUP>"},
};

// Unlike the row keys, these paths start at the hive root and are always read in the 32-bit view.
constexpr const char* kShellFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\";
// Appended to a shell folder in FillPathValues to form <$QUICKLAUNCH> and <$COMMONQUICKLAUNCH>.
constexpr const char* kQuickLaunch = "\\Microsoft\\Internet Explorer\\Quick Launch";
// GetControlPanelDir reads this key's unnamed default value as the folder name under the Windows
// folder.
constexpr const char* kControlPanelKey = "Software\\CLASSES\\CLSID\\{21EC2020-3AEA-1069-A2DD-08002B30309D}\\";

std::string Placeholder(const std::string& name) {
  return "<$" + name + ">";
}

// Reads a value as text from a key path taken from the root; empty when the read fails.
std::string ReadText(platform::HKEY root, const std::string& key, const std::string& name, uint8_t bits) {
  std::string value;
  return RegReadString(root, "\\" + key, name, value, bits) ? value : "";
}

struct FallbackRow {
  int32_t Csidl;
  platform::HKEY Root;
  const char* Key;
  const char* ValueName;
};

const FallbackRow kRegistryFallbacks[] = {
    {0x06, kHkeyCurrentUser, kShellFoldersKey, "Favorites"},
    {0x15, kHkeyCurrentUser, kShellFoldersKey, "Templates"},
    {0x1F, kHkeyLocalMachine, kShellFoldersKey, "Common Favorites"},
    {0x26, kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\", "ProgramFilesDir"},
    {0x2D, kHkeyLocalMachine, kShellFoldersKey, "Common Templates"},
    {0x2E, kHkeyLocalMachine, kShellFoldersKey, "Common Documents"},
};

// An exception from the shell call is turned into "", the same result as a failed call, so callers
// test a single failure value.
std::string ShellFolder(int32_t csidl) {
  try {
    std::string path;
    return platform::Shell().SpecialFolder(csidl, path) ? path : "";
  } catch (const std::exception&) {
    return "";
  }
}

std::string FallbackFolder(int32_t csidl) {
  // A number listed in kRegistryFallbacks returns its registry reading even when that is empty.
  // The switch is reached only for unlisted numbers, and any other number yields "".
  for (const auto& row : kRegistryFallbacks)
    if (row.Csidl == csidl) return ReadText(row.Root, row.Key, row.ValueName, 32);
  switch (csidl) {
    case 0x23:
      return ShellFolder(0x1A);
    case 0x24:
      return platform::Shell().WindowsDirectory();
    case 0x25:
      return platform::Shell().SystemDirectory();
    default:
      return "";
  }
}

// Text up to and including the last backslash or drive colon; empty when it has neither.
std::string UpToLastSeparator(const std::string& text) {
  // find_last_of stops at either character. For example, "C:\Users\Default\Desktop" gives
  // "C:\Users\Default\" and "D:file" gives "D:".
  const auto cut = text.find_last_of("\\:");
  return cut == std::string::npos ? "" : text.substr(0, cut + 1);
}

void AppendShellFolders() {
  for (const auto& row : kShellFolders) {
    if (row.CSIDL < 0) continue;
    try {
      // Append always adds a line, even an empty one, so later steps can fill it through Store. In
      // the 32-bit pass this adds a second line for a name that already has one, and lookups by
      // name read only the first.
      PathValues().Append(Placeholder(row.Name), NormalizePath(GetSpecialFolder(row.CSIDL)));
    } catch (const std::exception&) {
      // One folder that cannot be asked for must not cost the others.
    }
  }
}

void UpdateFromRegistryRows(uint8_t view, const std::string& softwareBase) {
  for (const auto& row : kRegistryRows) {
    // Per-user rows are skipped in the 64-bit pass. Hive-root rows use their subkey as written,
    // and the others get softwareBase in front.
    if (row.Only32BitView && view == 64) continue;
    const std::string key = row.KeyFromHiveRoot ? row.SubKey : softwareBase + row.SubKey;
    UpdateFromRegistry(row.Name, row.RootKey, key, row.ValueName, view, row.Overwrite, row.Suffix, row.CutAt);
  }
}

void DeriveProfileFromDesktop() {
  // A profile folder the shell already gave is kept. Otherwise the desktop's parent is used:
  // "C:\Users\Default\Desktop" becomes "C:\Users\Default" once the trailing backslash is dropped.
  if (!PathValues().Value("<$PROFILE>").empty()) return;
  const std::string folder = UpToLastSeparator(PathValues().Value("<$DESKTOP>"));
  if (!folder.empty()) PathValues().Store("<$PROFILE>", folder.substr(0, folder.size() - 1));
}

void DeriveProfilesFromProfile() {
  const int index = PathValues().IndexOfName("<$PROFILES>");
  // Only an existing, empty <$PROFILES> line is filled. With no such line nothing is added, since
  // SetLine needs an index.
  if (index < 0 || !PathValues().ValueFromIndex(static_cast<size_t>(index)).empty()) return;
  const std::string folder = UpToLastSeparator(PathValues().Value("<$PROFILE>"));
  if (folder.empty()) return;
  // The value is the trimmed folder minus its last character, the separator. An empty trim result
  // writes an empty value.
  const std::string trimmed = text_rules::TrimControls(folder);
  PathValues().SetLine(static_cast<size_t>(index),
                       "<$PROFILES>=" + trimmed.substr(0, trimmed.empty() ? 0 : trimmed.size() - 1));
}

void FillFixedRegistryValues(uint8_t view, const std::string& softwareBase) {
  const std::string ntVersion = "Software\\Microsoft\\Windows NT\\CurrentVersion\\";
  const std::string version = "Software\\Microsoft\\Windows\\CurrentVersion\\";
  // Each call fills only an empty name, so these reads act as fallbacks for what the shell left
  // empty, and the first read that succeeds wins. <$WINDIR2> is copied only after every <$WINDIR>
  // read has run. These reads use the 32-bit view, while <$TEMP> follows the pass's view.
  UpdateFromRegistry("<$WINDIR>", kHkeyLocalMachine, ntVersion, "SystemRoot", 32, false, "", "");
  UpdateFromRegistry("<$WINDIR>", kHkeyLocalMachine, ntVersion, "PathName", 32, false, "", "");
  UpdateFromRegistry("<$SYSDIR>", kHkeyLocalMachine, version + "Setup\\", "WinDir", 32, false, "", "");
  UpdateFromRegistry("<$WINDIR>", kHkeyLocalMachine, version, "SystemRoot", 32, false, "", "");
  CopyTemplate("<$WINDIR2>", "<$WINDIR>");
  const std::string baseNt = softwareBase + "Microsoft\\Windows NT\\CurrentVersion\\";
  // <$TEMP> is the registry's Windows folder plus "\Temp": for example, "C:\Windows" gives
  // "C:\Windows\Temp".
  UpdateFromRegistry("<$TEMP>", kHkeyLocalMachine, baseNt, "SystemRoot", view, false, "\\Temp", "");
  UpdateFromRegistry("<$TEMP>", kHkeyLocalMachine, baseNt, "PathName", view, false, "\\Temp", "");
  UpdateFromRegistry("<$TEMP>", kHkeyLocalMachine, softwareBase + "Microsoft\\Windows\\CurrentVersion\\", "SystemRoot",
                     view, false, "\\Temp", "");
  UpdateFromRegistry("<$SYSDIR>", kHkeyLocalMachine, version + "Setup\\", "SysDir", 32, false, "", "");
  UpdateFromRegistry("<$SYSDIR>", kHkeyLocalMachine, version + "Installer\\", "InstallerLocation", 32, false, "", "");
  CopyTemplate("<$SYSDIR2>", "<$SYSDIR>");
}

std::string EscapedIfRegExpr(const std::string& text, const std::string& value) {
  // A text counts as a regular expression when it starts with "<regexpr>" or contains
  // "=<regexpr>". Only then is the value escaped.
  const bool regExpr = text.rfind("<regexpr>", 0) == 0 || text.find("=<regexpr>") != std::string::npos;
  return regExpr ? EscapeRegExpr(value) : value;
}

}  // namespace

TPathValues& PathValues() {
  // Each table is a function-local static, created on the first call and shared by every later
  // caller.
  static TPathValues values;
  return values;
}

TPathVariants& PathVariants() {
  static TPathVariants variants;
  return variants;
}

std::string NormalizePath(std::string path) {
  while (path.find("\\\\") != std::string::npos) path = text_rules::ReplaceAll(path, "\\\\", "\\");
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

std::string EscapeRegExpr(std::string text) {
  // Backslashes are escaped first. If this came later, it would double the backslashes just put
  // before "(", ")" and ".".
  text = text_rules::ReplaceAll(text, "\\", "\\\\");
  text = text_rules::ReplaceAll(text, "(", "\\(");
  text = text_rules::ReplaceAll(text, ")", "\\)");
  return text_rules::ReplaceAll(text, ".", "\\.");
}

std::string GetSpecialFolder(int32_t csidl) {
  platform::Shell().DebugTrace("MySpecialDir");
  // The shell is asked first. An empty answer, whether failed or thrown, falls back to the
  // registry or to the Windows and system directories.
  std::string folder = ShellFolder(csidl);
  return folder.empty() ? FallbackFolder(csidl) : folder;
}

std::string GetControlPanelDir(const std::string& winDir) {
  try {
    // The name is read from the 32-bit view, then from the 64-bit view, and otherwise a fixed name
    // is used. The result is winDir, a backslash and that name.
    std::string name = ReadText(kHkeyLocalMachine, kControlPanelKey, "", 32);
    if (name.empty()) name = ReadText(kHkeyLocalMachine, kControlPanelKey, "", 64);
    if (name.empty()) name = "Systemsteuerung";
    return winDir + "\\" + name;
  } catch (const std::exception&) {
    // An exception during the reads or the join yields a fixed path instead of propagating.
    return "C:\\Windows\\Systemsteuerung";
  }
}

void UpdateFromRegistry(const std::string& name, platform::HKEY rootKey, const std::string& key,
                        const std::string& valueName, uint8_t view, bool overwrite, const std::string& suffix,
                        const std::string& cutAt) {
  // A name that already has a non-empty value is kept unless overwrite is set. A failed read
  // leaves the table unchanged.
  if (!PathValues().Value(name).empty() && !overwrite) return;
  std::string text;
  if (!RegReadString(rootKey, "\\" + key, valueName, text, view)) return;
  // The text is cut at the first occurrence of cutAt, together with one backslash just before it.
  // For example, "C:\Tools\;C:\Bin" with ";" gives "C:\Tools".
  const auto cut = cutAt.empty() ? std::string::npos : text.find(cutAt);
  if (cut != std::string::npos) {
    text.erase(cut);
    if (!text.empty() && text.back() == '\\') text.pop_back();
  }
  // The suffix is added before normalising. An empty result makes Store delete the name's first
  // line.
  PathValues().Store(name, NormalizePath(text + suffix));
}

void CopyTemplate(const std::string& target, const std::string& source) {
  // Source is read only when target is empty. An empty source makes Store delete the target's
  // first, empty line.
  if (PathValues().Value(target).empty()) PathValues().Store(target, NormalizePath(PathValues().Value(source)));
}

void FillPathValues(uint8_t view) {
  TPathValues& values = PathValues();
  // Fixed drives are added only in the 32-bit pass, and only to PathVariants.
  if (view == 32) AddFixedDrives();
  // Starts as an empty line that the per-user registry row may fill. It stays empty when that read
  // fails.
  values.Append("<$LOCALSETTINGS>", "");
  values.Append("<$WINDIR2>", NormalizePath(platform::Shell().WindowsDirectory()));
  values.Append("<$SYSDIR2>", NormalizePath(platform::Shell().SystemDirectory()));
  values.Append("<$QUICKLAUNCH>", NormalizePath(GetSpecialFolder(0x1A) + kQuickLaunch));
  values.Append("<$COMMONQUICKLAUNCH>", NormalizePath(GetSpecialFolder(0x23) + kQuickLaunch));
  AppendShellFolders();
  std::string softwareBase = "Software\\";
  // In the 32-bit pass, a machine with a Wow6432Node branch has its per-machine rows read from
  // there. In every other case they are read from "Software\".
  if (view == 32 && RegKeyExists(kHkeyLocalMachine, "\\Software\\Wow6432Node\\", 0))
    softwareBase = "Software\\Wow6432Node\\";
  UpdateFromRegistryRows(view, softwareBase);
  for (const auto& row : kTemplateRows) CopyTemplate(row.Target, row.Source);
  // The system drive is the first two characters of the Windows folder, for example "C:" from
  // "C:\Windows". An empty Windows folder deletes the entry.
  values.Store("<$SYSDRIVE>", values.Value("<$WINDIR>").substr(0, 2));
  DeriveProfileFromDesktop();
  DeriveProfilesFromProfile();
  FillFixedRegistryValues(view, softwareBase);
  // <$SYSCPLDIR> is stored in every pass. <$CONTROLS> takes its value only when the shell left
  // <$CONTROLS> empty.
  values.Store("<$SYSCPLDIR>", GetControlPanelDir(values.Value("<$WINDIR>")));
  CopyTemplate("<$CONTROLS>", "<$SYSCPLDIR>");
}

void MergePathVariants() {
  // Every line is merged, empty values included, so duplicate lines from the two passes collapse
  // into distinct values for each name.
  const TPathValues& values = PathValues();
  for (size_t i = 0; i < values.Count(); ++i)
    TPathVariants::AddValue(PathVariants().FindOrAdd(values.Name(i)), values.ValueFromIndex(i));
}

void BuildPathTables() {
  PathValues().Clear();
  PathVariants().Clear();
  // The 64-bit pass runs first, so its lines come first and win every lookup by name, including
  // those inside the 32-bit pass. There, steps that fill only empty names leave those values as
  // they are, and overwrite rows replace them after the 64-bit values were merged. Only
  // PathVariants holds both views.
  FillPathValues(64);
  MergePathVariants();
  FillPathValues(32);
  MergePathVariants();
}

std::string SolvePath(const std::string& path) {
  std::string solved = path;
  const TPathValues& values = PathValues();
  // Lines are tried from last to first, and the first match replaces every occurrence of its name.
  // For a name listed by both passes, the later, 32-bit line's value is used. A value that
  // contains another name can still be replaced by a line further up.
  for (size_t i = values.Count(); i-- > 0;) {
    const std::string name = values.Name(i);
    if (name.empty() || solved.find(name) == std::string::npos) continue;
    // EscapedIfRegExpr checks the text as it stands after earlier replacements, and escapes the
    // value only when that text is a regular expression.
    solved = text_rules::ReplaceAllTextAscii(solved, name, EscapedIfRegExpr(solved, values.ValueFromIndex(i)));
  }
  return solved;
}

}  // namespace qbcd
