#include "kit/import/kit_import.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "kit/import/iso_medium.h"
#include "kit/import/pe_image.h"
#include "kit/tool/temporary_folder.h"
#include "kit/tool/tool.h"
#include "shared/text/text_rules.h"

namespace kit_import {
namespace {

namespace fs = std::filesystem;

// Folders of unfinished imports start so; a killed import's are removed by the next one.
const char* const kWorkPrefix = ".qbcd-import-";

// What goes where in the new architecture folder: From is native, To relative to the folder.
struct Copy {
  fs::path From;
  std::string To;
};

struct Layout {
  fs::path Image;     // the image file whose image 1 becomes winpe.wim
  std::string Shown;  // the image as messages name it
  std::vector<Copy> Copies;
};

bool SameName(const fs::path& left, const std::string& right) {
  return text_rules::SameTextAscii(left.filename().string(), right);
}

// The entry at Relative below Folder, each component matched without regard to case as Windows
// would; empty when there is none.
fs::path FindWithoutCase(const fs::path& folder, const fs::path& relative) {
  fs::path found = folder;
  for (const auto& component : relative) {
    if (fs::exists(found / component)) {
      found /= component;
      continue;
    }
    std::error_code error;
    fs::path match;
    for (const auto& entry : fs::directory_iterator(found, error)) {
      if (SameName(entry.path(), component.string())) match = entry.path();
    }
    if (match.empty()) return {};
    found = match;
  }
  return found;
}

bool IsFile(const fs::path& path) {
  return !path.empty() && fs::is_regular_file(path);
}
bool IsFolder(const fs::path& path) {
  return !path.empty() && fs::is_directory(path);
}

void AddIfPresent(std::vector<Copy>& copies, const fs::path& from, const std::string& to) {
  if (!from.empty()) copies.push_back({from, to});
}

// An installation medium: Windows PE is image 1 of sources/boot.wim (image 2 is Setup); its UEFI
// boot image lies with the other UEFI boot files.
std::optional<Layout> MediumLayout(const fs::path& folder, const std::string& shown) {
  const fs::path image = FindWithoutCase(folder, "sources/boot.wim");
  const fs::path bootmgr = FindWithoutCase(folder, "bootmgr");
  const fs::path boot = FindWithoutCase(folder, "boot");
  if (!IsFile(image) || !IsFile(bootmgr) || !IsFolder(boot)) return std::nullopt;
  Layout layout{image, "sources/boot.wim of " + shown, {{bootmgr, "bootmgr"}, {boot, "boot"}}};
  AddIfPresent(layout.Copies, FindWithoutCase(folder, "bootmgr.efi"), "bootmgr.efi");
  AddIfPresent(layout.Copies, FindWithoutCase(folder, "efi"), "EFI");
  AddIfPresent(layout.Copies, FindWithoutCase(folder, "efi/microsoft/boot/efisys.bin"), "boot/efisys.bin");
  return layout;
}

// A kit's architecture folder: everything comes along, winpe.wim as its image 1.
std::optional<Layout> KitFolderLayout(const fs::path& folder, const std::string& shown) {
  const fs::path image = FindWithoutCase(folder, "winpe.wim");
  if (!IsFile(image) || !IsFolder(FindWithoutCase(folder, "boot"))) return std::nullopt;
  Layout layout{image, "winpe.wim of " + shown, {}};
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path() != image) layout.Copies.push_back({entry.path(), entry.path().filename().string()});
  }
  return layout;
}

Layout LayoutOf(const fs::path& folder, const std::string& shown) {
  std::optional<Layout> layout = MediumLayout(folder, shown);
  if (!layout) layout = KitFolderLayout(folder, shown);
  if (!layout)
    throw Refusal(shown +
                  " is neither a Windows installation medium (sources/boot.wim, bootmgr and boot/) nor a "
                  "kit's Windows PE folder (winpe.wim and boot/)");
  if (!IsFile(FindWithoutCase(folder, "boot/etfsboot.com")))
    throw Refusal(shown + " has no boot/etfsboot.com, the boot sector a CD starts from");
  return *layout;
}

void CopyInto(const fs::path& folder, const Copy& copy) {
  const fs::path target = folder / copy.To;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (!error) fs::copy(copy.From, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (error) throw kit_tool::Failure("cannot copy " + copy.From.string() + " into the kit: " + error.message());
}

// Files of a DVD or a mounted ISO are read-only; in the kit they must be replaceable like any other.
void MakeOwnerWritable(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
  }
}

void RemoveUnfinishedImports(const fs::path& peTools) {
  for (const auto& entry : fs::directory_iterator(peTools)) {
    if (entry.path().filename().string().rfind(kWorkPrefix, 0) == 0) fs::remove_all(entry.path());
  }
}

// The old folder (under any spelling of its name) moves aside before the new one takes its name;
// if that fails, everything moves back.
void SwapIn(kit_tool::TemporaryFolder& built, const fs::path& peTools, const std::string& architecture) {
  kit_tool::TemporaryFolder retired(peTools, std::string(kWorkPrefix) + "old-");
  std::vector<fs::path> moved;
  for (const auto& entry : fs::directory_iterator(peTools)) {
    if (SameName(entry.path(), architecture)) moved.push_back(entry.path());
  }
  std::error_code error;
  size_t done = 0;
  for (; done < moved.size() && !error; ++done) fs::rename(moved[done], retired.Path() / moved[done].filename(), error);
  if (!error) fs::rename(built.Path(), peTools / architecture, error);
  if (!error) {
    built.Release();
    return;
  }
  for (size_t i = 0; i < done; ++i) fs::rename(retired.Path() / moved[i].filename(), moved[i]);
  throw kit_tool::Failure("cannot put the new folder in place of " + (peTools / architecture).string() + ": " +
                          error.message());
}

}  // namespace

std::string ImportKit(const std::string& source, const std::string& peToolsFolder, const ReportLine& report) {
  const fs::path path = fs::absolute(source);
  if (!fs::exists(path)) throw Refusal(source + " does not exist");
  const fs::path peTools = peToolsFolder;
  fs::create_directories(peTools);
  RemoveUnfinishedImports(peTools);
  std::optional<kit_tool::TemporaryFolder> medium;
  fs::path folder = path;
  if (fs::is_regular_file(path)) {
    report("Reading the installation medium " + source + " with xorriso...");
    medium.emplace(peTools, std::string(kWorkPrefix) + "medium-");
    ExtractMediumFiles(path.string(), medium->Path().string());
    folder = medium->Path();
  }
  const Layout layout = LayoutOf(folder, source);
  const PeImage image(layout.Image.string(), layout.Shown);
  const std::string architecture = image.CheckedArchitecture();
  report("Making the " + architecture + " Windows PE of the kit from " + layout.Shown + "...");
  kit_tool::TemporaryFolder built(peTools, std::string(kWorkPrefix) + architecture + "-");
  for (const Copy& copy : layout.Copies) CopyInto(built.Path(), copy);
  image.ExportFirstImage((built.Path() / "winpe.wim").string());
  MakeOwnerWritable(built.Path());
  SwapIn(built, peTools, architecture);
  return architecture;
}

}  // namespace kit_import
