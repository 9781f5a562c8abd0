// The measured peer of the pipeline benchmark: wimlib's mkwinpeimg making an ISO of the same kit
// image, with the same applications and start command. It takes the boot files from the kit's PE
// tools folder, which is laid out as it expects of a Windows Automated Installation Kit.
#pragma once

#include <string>

#include "bench/pipeline/timed_process.h"

namespace pipeline_bench {

// Native paths; Architecture is the kit's folder name (x86, amd64).
struct PeerInput {
  std::string PeToolsFolder, Architecture, Wim, OverlayFolder, StartScript;
};

// Runs mkwinpeimg --iso, writing IsoFile. Throws std::runtime_error when it fails or writes no ISO.
RunTime RunPeer(const PeerInput& input, const std::string& isoFile, const std::string& logFile);

}  // namespace pipeline_bench
