// Times one CD build from the same ~150 MB sample image and overlay by our pipeline (the kit's
// stand-ins through PrepareImage/CompleteImage) and by wimlib's mkwinpeimg, and prints the ratio.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "bench/pipeline/peer.h"
#include "creator/kit/automated_installation_kit.h"
#include "creator/paths/placeholders.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "platform/posix/machine.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 3;

std::string OwnFolder() {
  return fs::read_symlink("/proc/self/exe").parent_path().string();
}

void MustRun(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A folder of programs and data like the staged applications: a few MB that do not compress.
void MakeOverlay(const fs::path& folder) {
  std::mt19937 random(7);
  for (int program = 0; program < 3; ++program) {
    const fs::path dir = folder / ("Program" + std::to_string(program));
    fs::create_directories(dir);
    for (int file = 0; file < 4; ++file) {
      std::vector<char> bytes(512 * 1024);
      for (char& byte : bytes) byte = static_cast<char>(random());
      std::ofstream(dir / ("part" + std::to_string(file) + ".bin"), std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::ofstream(dir / "tool.exe") << "program " << program;
  }
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double TimeOurs(const std::string& overlayWindows) {
  qbcd::TAutomatedInstallationKit kit;
  const auto start = std::chrono::steady_clock::now();
  if (!kit.PrepareImage()) throw std::runtime_error("preparation failed");
  qbcd::CopyFolderMerging(overlayWindows, kit.MountedAppsPath());
  RegWriteString(platform::kHkeyLocalMachine, "\\_WinPE_SYSTEM\\Setup", "CmdLine", "X:\\Apps\\Applications.exe", 32);
  kit.CompleteImage();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (kit.ToolFailed() || !platform::Files().FileExists(kit.ISOPath()))
    throw std::runtime_error("our build did not produce its ISO");
  return elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
  const int imageMegabytes = argc > 1 ? std::atoi(argv[1]) : 150;
  const fs::path work = fs::temp_directory_path() / ("qbcd-bench-pipeline-" + std::to_string(getpid()));
  try {
    platform::CreateMachine((work / "machine").string(), 64, "Bench");
    setenv("QBCD_MACHINE", (work / "machine").c_str(), 1);
    platform::ResetServices();
    std::printf("Making the sample kit with a %d MB image...\n", imageMegabytes);
    MustRun("'" + OwnFolder() + "/qbcd-machine' kit --image-size " + std::to_string(imageMegabytes) + " >/dev/null");
    qbcd::BuildPathTables();

    const fs::path overlay = work / "overlay";
    MakeOverlay(overlay);
    const std::string peTools = platform::NativePath("C:\\Program Files\\Windows AIK\\Tools\\PETools\\x86");
    pipeline_bench::MakePeerMedia(peTools, (work / "media").string());
    std::ofstream(work / "start.cmd") << "X:\\Apps\\Applications.exe\r\n";

    std::vector<double> ours, peer;
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(TimeOurs(platform::WindowsPathOf(overlay.string())));
      peer.push_back(pipeline_bench::RunPeer((work / "media").string(), overlay.string(), (work / "start.cmd").string(),
                                             (work / ("peer" + std::to_string(round) + ".iso")).string()));
      std::printf("round %d: ours %.2f s, mkwinpeimg %.2f s\n", round + 1, ours.back(), peer.back());
    }
    std::printf("median: ours %.2f s, mkwinpeimg %.2f s, ratio ours/mkwinpeimg %.2f\n", Median(ours), Median(peer),
                Median(ours) / Median(peer));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_pipeline: %s\n", error.what());
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  return 0;
}
