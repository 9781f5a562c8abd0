/*
 * Runs wimlib's mkwinpeimg once under RunTimed. Any earlier ISO is deleted first, so the existence
 * check afterwards accepts only a file this run wrote; a missing ISO throws.
 */
#include "bench/pipeline/peer.h"

#include <filesystem>
#include <stdexcept>

namespace pipeline_bench {

RunTime RunPeer(const PeerInput& input, const std::string& isoFile, const std::string& logFile) {
  std::filesystem::remove(isoFile);
  const RunTime time = RunTimed(
      {"mkwinpeimg", "--iso", "--arch=" + input.Architecture, "--waik-dir=" + input.PeToolsFolder, "--wim=" + input.Wim,
       "--overlay=" + input.OverlayFolder, "--start-script=" + input.StartScript, isoFile},
      logFile);
  if (!std::filesystem::exists(isoFile)) throw std::runtime_error("mkwinpeimg wrote no " + isoFile);
  return time;
}

}  // namespace pipeline_bench
