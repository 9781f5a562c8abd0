// A kit image that compresses like a real Windows PE image: the sample image with a tree of this
// machine's own shared libraries added as its program files, written LZX-compressed as the
// deployment kits ship theirs. Random bytes, what the sample kit holds, do not compress at all.
#pragma once

#include <cstdint>
#include <string>

namespace pipeline_bench {

struct ImageSize {
  uint64_t ProgramBytes = 0;     // of the shared libraries added
  uint64_t CompressedBytes = 0;  // of the WIM file written
};

// Adds about Bytes of shared libraries to image 1 of WimFile (native) and rewrites the file with
// LZX compression. Throws std::runtime_error.
ImageSize MakeImageRealistic(const std::string& wimFile, uint64_t bytes);

}  // namespace pipeline_bench
