// Reads the UDF file system of a Windows installation medium (an ISO file or a disc in a drive)
// with libudfread, without mounting it: Microsoft's own ISO files keep their files there alone, their
// ISO 9660 tree holding nothing but a README. Reading is bounded whatever the medium holds: a
// damaged tree (folders that lead back to themselves, sizes past the medium's end) is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/import/kit_import.h"

namespace kit_import {

// Where a medium's blocks of 2048 bytes come from: a file, a block device, or memory.
class BlockSource {
 public:
  static constexpr uint32_t kBlockSize = 2048;
  virtual ~BlockSource() = default;
  // Reads Count blocks from block Lba on into Buffer; answers how many it read.
  virtual uint32_t Read(uint32_t lba, void* buffer, uint32_t count) = 0;
  virtual uint64_t Blocks() const = 0;
};

// The ISO file or block device at the native path Medium. Throws Refusal when it cannot be opened.
std::unique_ptr<BlockSource> OpenBlockSource(const std::string& medium);

// Whether the blocks bear the marks of a UDF file system (its volume recognition sequence).
bool HasUdfMarks(BlockSource& blocks);

// What the files copied out of a medium go to.
class ExtractTarget {
 public:
  virtual ~ExtractTarget() = default;
  // Path is relative, its components separated by '/', named as the kit names them.
  virtual void AddFolder(const std::string& path) = 0;
  // Answers the writer of the new file at Path; it is given the file's bytes in order.
  virtual std::function<void(const char* data, size_t size)> AddFile(const std::string& path) = 0;
};

// Copies sources/boot.wim, bootmgr, bootmgr.efi, boot/ and efi/ of the UDF file system on Blocks,
// whatever the letter case of their names, to Target under those names; Shown names the medium in
// messages. Answers false when the file system holds no sources/boot.wim. Throws Refusal when the
// file system is damaged, or holds two names that differ only in letter case where the kit needs
// one, or an entry that no Windows file could be named. Reports the copy of large files in percent.
bool ExtractUdfMediumFiles(BlockSource& blocks, const std::string& shown, ExtractTarget& target,
                           const ReportLine& report);

}  // namespace kit_import
