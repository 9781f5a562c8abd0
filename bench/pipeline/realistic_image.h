// Kit images that compress like a real Windows PE image: the sample image with trees of this
// machine's own files added under Windows\System32, written LZX-compressed as the deployment kits
// ship theirs. Random bytes, what the sample kit holds, do not compress at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pipeline_bench {

// Files of one kind taken from a folder of this machine, in the order it lists them, until Bytes.
struct ImageContent {
  std::string Folder;  // native; "" for this machine's folder of shared libraries
  uint64_t Bytes = 0;
};

struct ImageSize {
  uint64_t Files = 0;            // added
  uint64_t AddedBytes = 0;       // of the files added
  uint64_t CompressedBytes = 0;  // of the WIM file written
};

// Adds Contents to image 1 of WimFile (native), each tree in a folder of its own, and rewrites the
// file with LZX compression. Throws std::runtime_error.
ImageSize MakeImageRealistic(const std::string& wimFile, const std::vector<ImageContent>& contents);

}  // namespace pipeline_bench
