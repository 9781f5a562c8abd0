/*
 * Sets up and times the benchmark's floor. The constructor lays out the folder once from a
 * finished build: the ISO tree without its committed image, the two boot files, and an additions
 * tree with the staged applications and the SYSTEM hive. Run times only three steps. It copies the
 * kit's image in, makes one wimlib-imagex update that adds that tree at the image root, and writes
 * the ISO with the given oscdimg.
 */
#include "bench/pipeline/floor.h"

#include <filesystem>
#include <stdexcept>

namespace pipeline_bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHive = "Windows/System32/config/SYSTEM";

}  // namespace

Floor::Floor(const std::string& workFolder, const std::string& appsFolder, const std::string& folder)
    : folder_(folder) {
  const fs::path work(workFolder), floor(folder);
  fs::create_directories(floor);
  fs::copy(work / "ISO", floor / "ISO", fs::copy_options::recursive);
  // Removes the built image, so the tree holds only what Run's copy puts there.
  fs::remove(floor / "ISO/sources/boot.wim");
  for (const char* bootImage : {"etfsboot.com", "efisys.bin"}) fs::copy_file(work / bootImage, floor / bootImage);
  // The update adds one tree at the image's root: the applications and the hive where they go.
  const fs::path additions = floor / "additions";
  fs::create_directories(additions / fs::path(kHive).parent_path());
  fs::copy(appsFolder, additions / "Apps", fs::copy_options::recursive);
  // Extracts the hive from our committed image into the folder matching its path, so the update
  // puts it back where it was.
  OutputOf({"wimlib-imagex", "extract", (work / "ISO/sources/boot.wim").string(), "1", std::string("/") + kHive,
            "--dest-dir=" + (additions / fs::path(kHive).parent_path()).string(), "--no-acls"});
}

RunTime Floor::Run(const std::string& kitWim, const std::string& oscdImg) const {
  const fs::path floor(folder_);
  const std::string image = (floor / "ISO/sources/boot.wim").string(), log = (floor / "run.log").string();
  // Removes any earlier ISO, so the check below sees only this run's output.
  fs::remove(floor / "floor.iso");
  RunTime time = RunTimed({"cp", kitWim, image}, log);
  time += RunTimed({"wimlib-imagex", "update", image, "1", "--command=add '" + (floor / "additions").string() + "' /"},
                   log);
  // The kit's command line for an amd64 CD, which boots with BIOS and with UEFI.
  const std::string work = std::string(kWindowsFolder) + "\\";
  // The paths are given in Windows form under kWindowsFolder, which Folder must be the native path
  // of.
  time += RunTimed({oscdImg, "-n", "-bootdata:2#p0,e,b" + work + "etfsboot.com#pEF,e,b" + work + "efisys.bin",
                    work + "ISO", work + "floor.iso"},
                   log);
  if (!fs::exists(floor / "floor.iso")) throw std::runtime_error("the floor's oscdimg wrote no ISO");
  return time;
}

}  // namespace pipeline_bench
