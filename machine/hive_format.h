// The registry hive file format as far as we handle it ourselves: the minimal empty hive that
// libhivex cannot create, and the look at a file's header before libhivex is let at it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform {

// Writes an empty hive (root key named RootName, nothing else) to the native path, replacing any file
// there. Answers 0 or a Windows error code.
int32_t WriteEmptyHive(const std::string& nativePath, const std::string& rootName);

// Writes the checksum of a hive's base block (its first 4096 bytes) into it, after a change of the
// block: the XOR of its first 127 little-endian words, never 0 nor all ones.
void RenewBaseBlockChecksum(char* baseBlock);

// True when the file at Path (Size bytes long) starts with a hive's base block whose bins fit in it.
bool LooksLikeHive(const std::string& path, off_t size);

}  // namespace platform
