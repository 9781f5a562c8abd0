#include "bench/pipeline/peer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/pipeline/wim_handle.h"

extern char** environ;

namespace pipeline_bench {
namespace {

namespace fs = std::filesystem;

void CopyBootFiles(const fs::path& kit, const fs::path& media) {
  fs::create_directories(media / "boot");
  fs::create_directories(media / "sources");
  fs::copy_file(kit / "bootmgr", media / "bootmgr", fs::copy_options::overwrite_existing);
  for (const char* name : {"etfsboot.com", "bcd", "boot.sdi"})
    fs::copy_file(kit / "boot" / name, media / "boot" / name, fs::copy_options::overwrite_existing);
}

// mkwinpeimg renames the setup programs of the setup image away; any file will do. libwim reads
// the file when the image is written, so it must stay until then.
void AddSetupPrograms(WIMStruct* wim, int image, const fs::path& placeholder) {
  std::ofstream(placeholder) << "setup";
  std::string source = placeholder.string(), root = "/setup.exe", sources = "/sources/setup.exe";
  wimlib_update_command commands[2] = {};
  for (int i = 0; i < 2; ++i) {
    commands[i].op = WIMLIB_UPDATE_OP_ADD;
    commands[i].add.fs_source_path = source.data();
    commands[i].add.wim_target_path = i == 0 ? root.data() : sources.data();
  }
  Check(wimlib_update_image(wim, image, commands, 2, 0), "cannot add the setup programs");
}

Wim OpenKitImage(const std::string& peToolsFolder) {
  WIMStruct* opened = nullptr;
  Check(wimlib_open_wim((fs::path(peToolsFolder) / "winpe.wim").c_str(), 0, &opened), "cannot open the kit's image");
  return Wim(opened, wimlib_free);
}

}  // namespace

void MakePeerMedia(const std::string& peToolsFolder, const std::string& mediaFolder) {
  CopyBootFiles(peToolsFolder, mediaFolder);
  WIMStruct* created = nullptr;
  Check(wimlib_create_new_wim(WIMLIB_COMPRESSION_TYPE_LZX, &created), "cannot create boot.wim");
  Wim media(created, wimlib_free);
  // libwim exports an image once per opened file, so the kit's image is opened once per copy; the
  // setup copy is changed before its export, as an exported image is shared until written.
  Wim peImage = OpenKitImage(peToolsFolder), setupImage = OpenKitImage(peToolsFolder);
  const fs::path placeholder = fs::path(mediaFolder) / "setup-placeholder.exe";
  AddSetupPrograms(setupImage.get(), 1, placeholder);
  Check(wimlib_export_image(peImage.get(), 1, media.get(), "Windows PE", nullptr, 0), "cannot export image 1");
  Check(wimlib_export_image(setupImage.get(), 1, media.get(), "Windows Setup", nullptr, WIMLIB_EXPORT_FLAG_BOOT),
        "cannot export the setup image");
  const fs::path bootWim = fs::path(mediaFolder) / "sources" / "boot.wim";
  Check(wimlib_write(media.get(), bootWim.c_str(), WIMLIB_ALL_IMAGES, 0, 0), "cannot write " + bootWim.string());
  fs::remove(placeholder);
}

double RunPeer(const std::string& mediaFolder, const std::string& overlayFolder, const std::string& startScript,
               const std::string& isoFile) {
  std::vector<std::string> argv{"mkwinpeimg",
                                "--iso",
                                "--windows-dir=" + mediaFolder,
                                "--overlay=" + overlayFolder,
                                "--start-script=" + startScript,
                                isoFile};
  std::vector<char*> pointers;
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int error = posix_spawnp(&pid, "mkwinpeimg", &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start mkwinpeimg (Debian: wimtools, genisoimage)");
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(isoFile))
    throw std::runtime_error("mkwinpeimg failed to write " + isoFile);
  return elapsed.count();
}

}  // namespace pipeline_bench
