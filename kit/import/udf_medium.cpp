/*
 * Copies the boot files of a Windows installation medium out of its UDF file system without
 * mounting it. FileBlockSource serves the blocks of a file or device, and LibraryInput passes them
 * to libudfread through ReadForLibrary and SizeForLibrary. UdfWalk opens the volume, finds
 * sources/boot.wim and the top-level boot entries, and copies them depth first into an
 * ExtractTarget. The walk keeps counters across the whole copy, for entries read and bytes left on
 * the medium, so a looping or lying tree is refused within fixed bounds. HasUdfMarks reads the
 * volume recognition sequence directly, without libudfread.
 */
#include "kit/import/udf_medium.h"

#include <fcntl.h>
#include <udfread/blockinput.h>
#include <udfread/udfread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text_rules.h"

namespace kit_import {
namespace {

// Real media nest a few folders deep and hold a few thousand entries; a tree past these bounds
// leads back into itself.
constexpr int kDeepestFolder = 24;
// Counted over the whole walk, not per folder.
constexpr size_t kMostEntries = 200000;
// Each read asks for at most 1 MiB; the buffer shrinks to the file's size for smaller files.
constexpr size_t kCopyChunk = 1 << 20;

class FileBlockSource : public BlockSource {
 public:
  // Rounds down: a 5000-byte file gives 2 blocks, and its last 904 bytes are never read.
  FileBlockSource(int fd, uint64_t bytes) : fd_(fd), blocks_(bytes / kBlockSize) {}
  ~FileBlockSource() override { ::close(fd_); }
  FileBlockSource(const FileBlockSource&) = delete;
  FileBlockSource& operator=(const FileBlockSource&) = delete;

  // Clamps the count to the end. With 12 blocks, lba 10 and count 8 read 2. Loops over short reads
  // and retries on EINTR.
  uint32_t Read(uint32_t lba, void* buffer, uint32_t count) override {
    if (lba >= blocks_) return 0;
    count = static_cast<uint32_t>(std::min<uint64_t>(count, blocks_ - lba));
    char* bytes = static_cast<char*>(buffer);
    const size_t wanted = size_t{count} * kBlockSize;
    size_t done = 0;
    while (done < wanted) {
      const ssize_t got =
          ::pread(fd_, bytes + done, wanted - done, static_cast<off_t>(uint64_t{lba} * kBlockSize + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    // A block that was only partly read is not counted.
    return static_cast<uint32_t>(done / kBlockSize);
  }
  uint64_t Blocks() const override { return blocks_; }

 private:
  int fd_;
  uint64_t blocks_;
};

// libudfread reads through this; Source is what it reads from.
struct LibraryInput {
  udfread_block_input Input;
  // Not owned; the BlockSource must outlive the volume that reads through it.
  BlockSource* Source;
};

// The cast back to LibraryInput is valid only because Input is its first member.
int ReadForLibrary(udfread_block_input* input, uint32_t lba, void* buffer, uint32_t count, int /*flags*/) {
  // Input is the first member of a standard-layout LibraryInput.
  return static_cast<int>(reinterpret_cast<LibraryInput*>(input)->Source->Read(lba, buffer, count));
}

uint32_t SizeForLibrary(udfread_block_input* input) {
  const uint64_t blocks = reinterpret_cast<LibraryInput*>(input)->Source->Blocks();
  // libudfread takes the size as a 32-bit block count, so larger devices are capped.
  return static_cast<uint32_t>(std::min<uint64_t>(blocks, UINT32_MAX));
}

struct CloseVolume {
  void operator()(udfread* volume) const { udfread_close(volume); }
};
struct CloseFolder {
  void operator()(UDFDIR* folder) const { udfread_closedir(folder); }
};
struct CloseFile {
  void operator()(UDFFILE* file) const { udfread_file_close(file); }
};
using Folder = std::unique_ptr<UDFDIR, CloseFolder>;
using File = std::unique_ptr<UDFFILE, CloseFile>;

struct Entry {
  std::string Name;
  bool IsFolder = false;
};

// Joined("", "boot") is "boot"; Joined("sources", "boot.wim") is "sources/boot.wim".
std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// A name that could step out of the folder it is copied to, or that Windows cannot give a file.
bool IsUnfitName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return true;
  if (name.find("\xC0\x80") != std::string_view::npos) return true;  // a NUL in libudfread's encoding
  // Path separators and control characters below 32 are refused.
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32; });
}

// Prints "<Activity>: N%" through Report whenever the whole percentage grows.
class PercentReport {
 public:
  PercentReport(std::string activity, const ReportLine& report) : activity_(std::move(activity)), report_(report) {}
  void Done(uint64_t done, uint64_t total) {
    // 3 of 7 bytes gives 42; an empty total counts as 100.
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    // printed_ starts at -1, so the first call prints even 0%.
    if (percent <= printed_) return;
    printed_ = percent;
    report_(activity_ + ": " + std::to_string(percent) + "%");
  }

 private:
  std::string activity_;
  // Held by reference: the caller's ReportLine must outlive the report.
  const ReportLine& report_;
  int printed_ = -1;
};

class UdfWalk {
 public:
  // bytesLeft_ starts at the medium's size, and CopyFile spends it.
  UdfWalk(BlockSource& blocks, const std::string& shown, ExtractTarget& target, const ReportLine& report)
      : shown_(shown), target_(target), report_(report), bytesLeft_(blocks.Blocks() * BlockSource::kBlockSize) {
    input_.Input = {nullptr, ReadForLibrary, SizeForLibrary};
    input_.Source = &blocks;
    volume_.reset(udfread_init());
    if (!volume_ || udfread_open_input(volume_.get(), &input_.Input) < 0) throw Damaged("its volume cannot be opened");
  }

  // Finds every wanted entry before writing anything. A medium without sources/boot.wim returns
  // false and leaves Target untouched, and a case pair among the wanted top-level names is refused
  // before the first write.
  bool Extract() {
    Folder root(udfread_opendir(volume_.get(), "/"));
    if (!root) throw Damaged("its top folder cannot be read");
    const std::vector<Entry> top = Entries(root.get(), "");
    const std::optional<Entry> sources = Find(top, "", "sources");
    if (!sources || !sources->IsFolder) return false;
    Folder sourcesFolder = OpenFolder(root.get(), "", sources->Name);
    const std::optional<Entry> image = Find(Entries(sourcesFolder.get(), sources->Name), sources->Name, "boot.wim");
    if (!image || image->IsFolder) return false;
    struct Wanted {
      const char* Name;
      std::optional<Entry> Found;
    };
    // Entries are found in any letter case but copied under these names, so BOOTMGR becomes
    // bootmgr. Their children keep the medium's names.
    Wanted others[] = {{"bootmgr", {}}, {"bootmgr.efi", {}}, {"boot", {}}, {"efi", {}}};
    for (Wanted& other : others) other.Found = Find(top, "", other.Name);

    target_.AddFolder("sources");
    // Only boot.wim reports its progress.
    CopyFile(sourcesFolder.get(), Joined(sources->Name, image->Name), image->Name, "sources/boot.wim", true);
    for (const Wanted& other : others) {
      if (other.Found) CopyEntry(root.get(), "", *other.Found, other.Name, 1);
    }
    return true;
  }

 private:
  Refusal Damaged(const std::string& what) const { return Refusal(shown_ + " has a damaged UDF file system: " + what); }

  // Every entry of Folder (at the medium's path Path), each a file or a folder with a usable name.
  std::vector<Entry> Entries(UDFDIR* folder, const std::string& path) {
    std::vector<Entry> entries;
    udfread_dirent read{};
    while (udfread_readdir(folder, &read) != nullptr) {
      // Checked before the entry is used, so a folder that repeats itself forever still ends here.
      if (++entriesRead_ > kMostEntries) throw Damaged("it holds more entries than any installation medium");
      const std::string name = read.d_name == nullptr ? std::string() : read.d_name;
      if (IsUnfitName(name))
        throw Damaged((path.empty() ? std::string("its top folder") : "its folder " + path) +
                      " holds an entry whose name no Windows file can have");
      // Links and other special entries are refused as unusable, not as damage.
      if (read.d_type != UDF_DT_DIR && read.d_type != UDF_DT_REG)
        throw Refusal(shown_ + " holds " + Joined(path, name) + ", which is neither a file nor a folder");
      entries.push_back({name, read.d_type == UDF_DT_DIR});
    }
    return entries;
  }

  // The one entry named Wanted without regard to letter case; two of them are refused.
  std::optional<Entry> Find(const std::vector<Entry>& entries, const std::string& path, const std::string& wanted) {
    std::optional<Entry> found;
    for (const Entry& entry : entries) {
      // Every entry is checked, so a second match throws even when the first would have been
      // enough.
      if (!text_rules::SameTextAscii(entry.Name, wanted)) continue;
      if (found) throw CasePair(shown_, Joined(path, found->Name), Joined(path, entry.Name));
      found = entry;
    }
    return found;
  }

  Folder OpenFolder(UDFDIR* parent, const std::string& parentPath, const std::string& name) {
    Folder folder(udfread_opendir_at(parent, name.c_str()));
    if (!folder) throw Damaged("its folder " + Joined(parentPath, name) + " cannot be read");
    return folder;
  }

  void CopyEntry(UDFDIR* parent, const std::string& parentPath, const Entry& entry, const std::string& to, int depth) {
    const std::string path = Joined(parentPath, entry.Name);
    // Files return at once; only folders count toward the depth bound.
    if (!entry.IsFolder) return CopyFile(parent, path, entry.Name, to, false);
    // A top-level folder such as boot is depth 1, so a folder 25 levels down is refused.
    if (depth > kDeepestFolder) throw Damaged("its folders nest deeper than any installation medium's (" + path + ")");
    Folder folder = OpenFolder(parent, parentPath, entry.Name);
    const std::vector<Entry> entries = Entries(folder.get(), path);
    // All pairs are compared before the folder is created, so a case pair stops the copy before
    // anything of this folder is written. Earlier siblings may already have been copied.
    for (auto earlier = entries.begin(); earlier != entries.end(); ++earlier) {
      for (auto later = earlier + 1; later != entries.end(); ++later) {
        if (text_rules::SameTextAscii(earlier->Name, later->Name))
          throw CasePair(shown_, Joined(path, earlier->Name), Joined(path, later->Name));
      }
    }
    target_.AddFolder(to);
    // The target path uses the medium's own letter case for children.
    for (const Entry& child : entries) CopyEntry(folder.get(), path, child, to + "/" + child.Name, depth + 1);
  }

  // The files copied in all fit on the medium: a file said to be larger, or a tree whose folders
  // lead back into themselves, ends here.
  void CopyFile(UDFDIR* parent, const std::string& path, const std::string& name, const std::string& to,
                bool reportProgress) {
    File file(udfread_file_openat(parent, name.c_str()));
    if (!file) throw Damaged("its file " + path + " cannot be opened");
    const int64_t size = udfread_file_size(file.get());
    if (size < 0) throw Damaged("the size of its file " + path + " cannot be read");
    const uint64_t total = static_cast<uint64_t>(size);
    // Sizes are charged against the medium as a whole. On a 100 MB medium, two files claiming 60
    // MB each fail at the second.
    if (total > bytesLeft_) throw Damaged("its files hold more bytes than the medium (" + path + ")");
    bytesLeft_ -= total;
    const auto write = target_.AddFile(to);
    PercentReport progress("Copying " + to + " out of the medium", report_);
    // An empty file gets an empty buffer and skips the loop, but AddFile has already created it.
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(total, kCopyChunk)));
    for (uint64_t done = 0; done < total;) {
      if (reportProgress) progress.Done(done, total);
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(total - done, buffer.size()));
      const ssize_t got = udfread_file_read(file.get(), buffer.data(), wanted);
      // A read of 0 bytes before done reaches total means the file is shorter than its stated
      // size.
      if (got <= 0) throw Damaged("its file " + path + " cannot be read to its end");
      write(buffer.data(), static_cast<size_t>(got));
      done += static_cast<uint64_t>(got);
    }
    if (reportProgress) progress.Done(total, total);
  }

  // The three references belong to the caller and must outlive the walk.
  const std::string& shown_;
  ExtractTarget& target_;
  const ReportLine& report_;
  LibraryInput input_{};
  std::unique_ptr<udfread, CloseVolume> volume_;
  uint64_t bytesLeft_;
  size_t entriesRead_ = 0;
};

}  // namespace

std::unique_ptr<BlockSource> OpenBlockSource(const std::string& medium) {
  const int fd = ::open(medium.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Refusal(medium + " cannot be read: " + std::strerror(errno));
  // lseek tells a block device's size as well as a file's.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  // errno is saved before close, which may change it.
  if (end < 0) {
    const int error = errno;
    ::close(fd);
    throw Refusal(medium + " cannot be read: " + std::strerror(error));
  }
  // FileBlockSource now owns the descriptor and closes it when destroyed.
  return std::make_unique<FileBlockSource>(fd, static_cast<uint64_t>(end));
}

bool HasUdfMarks(BlockSource& blocks) {
  // The recognition sequence starts at 32 KiB; each descriptor names itself in bytes 1 to 5, and
  // the first one of another kind ends it.
  constexpr uint32_t kFirst = 16;
  // Block 16 times 2048 is 32 KiB. At most 64 descriptors are read, and an unreadable block
  // answers false.
  constexpr uint32_t kMostDescriptors = 64;
  std::vector<char> block(BlockSource::kBlockSize);
  for (uint32_t lba = kFirst; lba < kFirst + kMostDescriptors; ++lba) {
    if (blocks.Read(lba, block.data(), 1) != 1) return false;
    const std::string_view id(block.data() + 1, 5);
    if (id == "NSR02" || id == "NSR03") return true;
    // The other known descriptors of the sequence are skipped; any other identifier ends the
    // sequence without a UDF mark.
    if (id != "BEA01" && id != "CD001" && id != "BOOT2" && id != "CDW02" && id != "TEA01") return false;
  }
  return false;
}

bool ExtractUdfMediumFiles(BlockSource& blocks, const std::string& shown, ExtractTarget& target,
                           const ReportLine& report) {
  // The walk, with its volume and counters, lives only for this call.
  UdfWalk walk(blocks, shown, target, report);
  return walk.Extract();
}

}  // namespace kit_import
