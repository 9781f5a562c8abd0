#include "kit/import/kit_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/text_rules.h"
#include "creator/kit/boot_files.h"
#include "kit/import/iso_medium.h"
#include "kit/import/pe_image.h"
#include "kit/tool/temporary_folder.h"
#include "kit/tool/tool.h"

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

// A folder being read, and how messages name it and the entries below it.
struct Source {
  fs::path Folder;
  std::string Shown;

  std::string Relative(const fs::path& entry) const { return entry.lexically_relative(Folder).generic_string(); }
};

// Only the source's own files and folders are read: a link may point anywhere on this computer,
// and anything else (a pipe, a device) is nothing a kit could hold, and may never end when read.
void RefuseUnlessFileOrFolder(const Source& source, const fs::path& entry) {
  const fs::file_status status = fs::symlink_status(entry);
  if (fs::is_symlink(status)) {
    std::error_code ignored;
    throw Refusal(source.Shown + " holds a link, " + source.Relative(entry) + " -> " +
                  fs::read_symlink(entry, ignored).string() +
                  "; only its own files and folders are read, never what a link points at");
  }
  if (!fs::is_regular_file(status) && !fs::is_directory(status))
    throw Refusal(source.Shown + " holds " + source.Relative(entry) + ", which is neither a file nor a folder");
}

// The entry at Relative below the source's folder, each component matched without regard to case
// as Windows would; empty when there is none. Two entries that Windows would both take for one
// component are refused, and so is a link on the way.
fs::path FindWithoutCase(const Source& source, const fs::path& relative) {
  fs::path found = source.Folder;
  for (const auto& component : relative) {
    if (found != source.Folder && !fs::is_directory(fs::symlink_status(found))) return {};
    std::error_code error;
    fs::path match;
    for (const auto& entry : fs::directory_iterator(found, error)) {
      if (!SameName(entry.path(), component.string())) continue;
      if (!match.empty()) throw CasePair(source.Shown, source.Relative(match), source.Relative(entry.path()));
      match = entry.path();
    }
    if (match.empty()) return {};
    RefuseUnlessFileOrFolder(source, match);
    found = match;
  }
  return found;
}

bool IsFile(const fs::path& path) {
  return !path.empty() && fs::is_regular_file(fs::symlink_status(path));
}
bool IsFolder(const fs::path& path) {
  return !path.empty() && fs::is_directory(fs::symlink_status(path));
}

// Everything in Folder, each a file or a folder, no two of them one name to Windows.
std::vector<fs::path> CheckedEntries(const Source& source, const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    for (const auto& earlier : entries) {
      if (SameName(earlier, entry.path().filename().string()))
        throw CasePair(source.Shown, source.Relative(earlier), source.Relative(entry.path()));
    }
    RefuseUnlessFileOrFolder(source, entry.path());
    entries.push_back(entry.path());
  }
  return entries;
}

void AddIfPresent(std::vector<Copy>& copies, const fs::path& from, const std::string& to) {
  if (!from.empty()) copies.push_back({from, to});
}

// An installation medium: Windows PE is image 1 of sources/boot.wim (image 2 is Setup); its UEFI
// boot image lies with the other UEFI boot files.
std::optional<Layout> MediumLayout(const Source& source) {
  const fs::path image = FindWithoutCase(source, "sources/boot.wim");
  const fs::path bootmgr = FindWithoutCase(source, "bootmgr");
  const fs::path boot = FindWithoutCase(source, "boot");
  if (!IsFile(image) || !IsFile(bootmgr) || !IsFolder(boot)) return std::nullopt;
  Layout layout{image, "sources/boot.wim of " + source.Shown, {{bootmgr, "bootmgr"}, {boot, "boot"}}};
  AddIfPresent(layout.Copies, FindWithoutCase(source, "bootmgr.efi"), "bootmgr.efi");
  AddIfPresent(layout.Copies, FindWithoutCase(source, "efi"), "EFI");
  AddIfPresent(layout.Copies, FindWithoutCase(source, "efi/microsoft/boot/efisys.bin"), "boot/efisys.bin");
  return layout;
}

// A kit's architecture folder: everything comes along, winpe.wim as its image 1.
std::optional<Layout> KitFolderLayout(const Source& source) {
  const fs::path image = FindWithoutCase(source, "winpe.wim");
  if (!IsFile(image) || !IsFolder(FindWithoutCase(source, "boot"))) return std::nullopt;
  Layout layout{image, "winpe.wim of " + source.Shown, {}};
  for (const auto& entry : CheckedEntries(source, source.Folder)) {
    if (entry != image) layout.Copies.push_back({entry, entry.filename().string()});
  }
  return layout;
}

Layout LayoutOf(const Source& source) {
  std::optional<Layout> layout = MediumLayout(source);
  if (!layout) layout = KitFolderLayout(source);
  if (!layout)
    throw Refusal(source.Shown +
                  " is neither a Windows installation medium (sources/boot.wim, bootmgr and boot/) nor a "
                  "kit's Windows PE folder (winpe.wim and boot/)");
  if (!IsFile(FindWithoutCase(source, "boot/etfsboot.com")))
    throw Refusal(source.Shown + " has no boot/etfsboot.com, the boot sector a CD starts from");
  return *layout;
}

// Each entry is checked just before it is read, so nothing is ever read through a link.
void CopyEntry(const Source& source, const fs::path& from, const fs::path& to) {
  RefuseUnlessFileOrFolder(source, from);
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(from))) {
    fs::create_directory(to, error);
    if (!error) {
      for (const auto& entry : CheckedEntries(source, from)) CopyEntry(source, entry, to / entry.filename());
    }
  } else {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  }
  if (error) throw kit_tool::Failure("cannot copy " + from.string() + " into the kit: " + error.message());
}

void CopyInto(const fs::path& folder, const Copy& copy, const Source& source) {
  const fs::path target = folder / copy.To;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) throw kit_tool::Failure("cannot create " + target.parent_path().string() + ": " + error.message());
  CopyEntry(source, copy.From, target);
}

// Files of a DVD or a mounted ISO are read-only; in the kit they must be replaceable like any other.
void MakeOwnerWritable(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
  }
}

// The folder was made for its owner alone; in place it is a folder like any other the user makes.
void GiveUsualFolderMode(const fs::path& folder) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  fs::permissions(folder, fs::perms::all & ~static_cast<fs::perms>(mask));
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

// The entry of Folder named Name in any letter case; empty when there is none.
fs::path EntryNamed(const fs::path& folder, const std::string& name) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (SameName(entry.path(), name)) return entry.path();
  return {};
}

// Images of 2024 on carry the EFI boot image for the 2023 certificate, which a kit keeps beside its
// 2011 one: there it tells the creator's page 1, before any build, that the image has those boot
// files. A folder that brought its own keeps it.
void TakeBootImage2023(const PeImage& image, const fs::path& built, const ReportLine& report) {
  const fs::path boot = EntryNamed(built, "boot");
  if (boot.empty() || !EntryNamed(boot, "efisys_EX.bin").empty()) return;
  const std::string path = "/" + text_rules::ReplaceAll(qbcd::ImageEfiBootImage2023, "\\", "/");
  if (image.ExtractFirstImageFile(path, boot.string()))
    report(
        "The image carries boot files signed for the 2023 certificate; its EFI boot image for them is the "
        "kit's boot\\efisys_EX.bin.");
}

}  // namespace

Refusal CasePair(const std::string& source, const std::string& first, const std::string& second) {
  const auto& [earlier, later] = std::minmax(first, second);
  return Refusal(source + " holds both " + earlier + " and " + later +
                 ", whose names differ only in letter case, which Windows cannot tell apart");
}

std::string ImportKit(const std::string& source, const std::string& peToolsFolder, const ReportLine& report) {
  const fs::path path = fs::absolute(source);
  if (!fs::exists(path)) throw Refusal(source + " does not exist");
  const fs::path peTools = peToolsFolder;
  fs::create_directories(peTools);
  RemoveUnfinishedImports(peTools);
  std::optional<kit_tool::TemporaryFolder> extracted;
  fs::path folder = path;
  // A file or a device is an ISO image, or a disc in a drive.
  if (fs::is_regular_file(path) || fs::is_block_file(path)) {
    report("Reading the installation medium " + source + "...");
    extracted.emplace(peTools, std::string(kWorkPrefix) + "medium-");
    ExtractMediumFiles(path.string(), extracted->Path().string(), report);
    folder = extracted->Path();
  }
  const Source medium{folder, source};
  const Layout layout = LayoutOf(medium);
  const PeImage image(layout.Image.string(), layout.Shown);
  const std::string architecture = image.CheckedArchitecture();
  report("Making the " + architecture + " Windows PE of the kit from " + layout.Shown + "...");
  kit_tool::TemporaryFolder built(peTools, std::string(kWorkPrefix) + architecture + "-");
  for (const Copy& copy : layout.Copies) CopyInto(built.Path(), copy, medium);
  image.ExportFirstImage((built.Path() / "winpe.wim").string());
  TakeBootImage2023(image, built.Path(), report);
  MakeOwnerWritable(built.Path());
  GiveUsualFolderMode(built.Path());
  SwapIn(built, peTools, architecture);
  return architecture;
}

}  // namespace kit_import
