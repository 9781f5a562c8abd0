// A stand-in for the older kit's three tools, for the screenshots of a run under Wine: copied as
// imagex.exe, peimg.exe and oscdimg.exe, it acts as the tool its file name says, takes the command
// lines the creator gives them and prints progress as "Activity: NN%" lines, paced by
// QBCD_STAND_IN_STEP_MS (milliseconds per step, default 100) so that a shot can catch a run part-way.
// It is no imaging tool: it reads no WIM and writes no ISO 9660 file system. Mounting lays out the
// image's folders with empty registry hives saved by this Windows itself (RegSaveKey), so that the
// creator's RegLoadKey reads them whatever file format this Windows or Wine keeps hives in;
// committing leaves the WIM file as it was; the "ISO file" lists the tree it was given.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

struct Failure {
  std::string What;
};

bool SameText(const std::string& A, const std::string& B) {
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, A.c_str(), -1, B.c_str(), -1) == CSTR_EQUAL;
}

bool IsFolder(const std::string& Path) {
  const DWORD attributes = GetFileAttributesA(Path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& Path) {
  const DWORD attributes = GetFileAttributesA(Path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

DWORD StepMilliseconds() {
  const char* text = std::getenv("QBCD_STAND_IN_STEP_MS");
  return text ? static_cast<DWORD>(std::strtoul(text, nullptr, 10)) : 100;
}

// Twenty steps of five percent each, as a tool that works through its data would report them.
void ShowProgress(const char* Activity) {
  const DWORD step = StepMilliseconds();
  for (int percent = 0; percent <= 100; percent += 5) {
    std::printf("%s: %d%%\n", Activity, percent);
    std::fflush(stdout);
    if (percent < 100) Sleep(step);
  }
}

void CreateFolders(const std::string& Path) {
  for (size_t cut = Path.find('\\', 3); cut != std::string::npos; cut = Path.find('\\', cut + 1))
    CreateDirectoryA(Path.substr(0, cut).c_str(), nullptr);
  if (!CreateDirectoryA(Path.c_str(), nullptr) && !IsFolder(Path)) throw Failure{"cannot create the folder " + Path};
}

// Each entry below Folder, "." and ".." left out.
template <typename Visit>
void ForEachEntry(const std::string& Folder, Visit visit) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((Folder + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..")
      visit(Folder + "\\" + name, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}

void EmptyFolder(const std::string& Folder) {
  ForEachEntry(Folder, [](const std::string& path, bool folder) {
    if (folder) {
      EmptyFolder(path);
      RemoveDirectoryA(path.c_str());
    } else {
      DeleteFileA(path.c_str());
    }
  });
}

void EnablePrivilege(const char* Name) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueA(nullptr, Name, &privileges.Privileges[0].Luid))
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

// An empty hive in this Windows's own format: a fresh key saved with RegSaveKey.
void SaveEmptyHive(const std::string& File) {
  const char* scratch = "Software\\QuarnyBootCD kit stand-in";
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, scratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
    throw Failure{"cannot create a scratch registry key"};
  DeleteFileA(File.c_str());
  const LONG saved = RegSaveKeyA(key, File.c_str(), nullptr);
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_CURRENT_USER, scratch);
  if (saved != 0) throw Failure{"cannot save a hive to " + File + " (error " + std::to_string(saved) + ")"};
}

// imagex /mountrw WIM INDEX FOLDER
void Mount(const Arguments& Given) {
  const std::string& wim = Given[1];
  const std::string& folder = Given[3];
  if (!IsFile(wim)) throw Failure{"the image file " + wim + " does not exist"};
  if (!IsFolder(folder)) throw Failure{"the mount folder " + folder + " does not exist"};
  ShowProgress("Mounting image");
  EnablePrivilege(SE_BACKUP_NAME);
  CreateFolders(folder + "\\Windows\\System32\\config");
  CreateFolders(folder + "\\Users\\Default");
  for (const char* hive : {"system", "software", "default"})
    SaveEmptyHive(folder + "\\Windows\\System32\\config\\" + hive);
  SaveEmptyHive(folder + "\\Users\\Default\\ntuser.dat");
  std::printf("Mounted image %s of %s at %s\n", Given[2].c_str(), wim.c_str(), folder.c_str());
}

// imagex /unmount FOLDER [/commit]
void Unmount(const Arguments& Given) {
  const std::string& folder = Given[1];
  if (!IsFolder(folder + "\\Windows\\System32")) throw Failure{"the folder " + folder + " holds no mounted image"};
  const bool commit = Given.size() == 3;
  if (commit) ShowProgress("Committing image");
  EmptyFolder(folder);
  std::printf(commit ? "Unmounted %s; the image file was left as it was\n" : "Discarded the image at %s\n",
              folder.c_str());
}

// peimg /prep FOLDER /f
void Prepare(const Arguments& Given) {
  if (!IsFolder(Given[1] + "\\Windows\\System32")) throw Failure{"the folder " + Given[1] + " holds no mounted image"};
  ShowProgress("Preparing image");
}

void ListTree(const std::string& Folder, const std::string& Prefix, FILE* List) {
  ForEachEntry(Folder, [&](const std::string& path, bool folder) {
    const std::string name = Prefix + path.substr(Folder.size() + 1);
    std::fprintf(List, "%s%s\r\n", name.c_str(), folder ? "\\" : "");
    if (folder) ListTree(path, name + "\\", List);
  });
}

// oscdimg -n -bBOOT[...] TREE ISO: the last two arguments are the tree and the file.
void WriteIso(const Arguments& Given) {
  const std::string& tree = Given[Given.size() - 2];
  const std::string& iso = Given.back();
  if (!IsFolder(tree)) throw Failure{"the source folder " + tree + " does not exist"};
  ShowProgress("Writing the ISO file");
  FILE* list = std::fopen(iso.c_str(), "wb");
  if (!list) throw Failure{"cannot write " + iso};
  std::fprintf(list, "Stand-in for an ISO file: the tree %s held\r\n", tree.c_str());
  ListTree(tree, "", list);
  std::fclose(list);
  std::printf("Wrote %s\n", iso.c_str());
}

void Run(const std::string& Tool, const Arguments& Given) {
  const size_t count = Given.size();
  if (SameText(Tool, "imagex") && count == 4 && SameText(Given[0], "/mountrw")) return Mount(Given);
  if (SameText(Tool, "imagex") && (count == 2 || (count == 3 && SameText(Given[2], "/commit"))) &&
      SameText(Given[0], "/unmount"))
    return Unmount(Given);
  if (SameText(Tool, "peimg") && count == 3 && SameText(Given[0], "/prep") && SameText(Given[2], "/f"))
    return Prepare(Given);
  if (SameText(Tool, "oscdimg") && count >= 4 && Given[0] == "-n") return WriteIso(Given);
  throw Failure{"unsupported arguments"};
}

// The tool's name: the program file's name without folder and extension.
std::string ToolName() {
  char path[MAX_PATH];
  const std::string file(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
  const std::string name = file.substr(file.find_last_of("\\/") + 1);
  return name.substr(0, name.find('.'));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tool = ToolName();
  try {
    Run(tool, Arguments(argv + 1, argv + argc));
    return 0;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%s (stand-in): %s\n", tool.c_str(), failure.What.c_str());
    return 1;
  }
}
