// Times CD builds from the same kit image and overlay by our pipeline (the kit's stand-ins through
// PrepareImage/CompleteImage) and by wimlib's mkwinpeimg, in pairs, and prints the ratios: first
// from an image that compresses like a real one (about 150 MB of program files, LZX), then from
// the sample kit's random bytes, which no one compresses. The argument sets the megabytes.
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
#include "bench/pipeline/realistic_image.h"
#include "creator/files/folder_copy.h"
#include "creator/kit/automated_installation_kit.h"
#include "creator/paths/placeholders.h"
#include "creator/registry/registry_helpers.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWarmRounds = 5;
constexpr const char* kPeTools = "C:\\Program Files\\Windows AIK\\Tools\\PETools\\x86";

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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double TimeOurs(const std::string& overlayWindows) {
  qbcd::TAutomatedInstallationKit kit;
  kit.OnLog = [](const std::string&) {};  // the tools' output is captured, not printed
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

// One kind of kit image: the machine, the peer's media and the overlay of its own.
struct ImageCase {
  const char* Name;
  int SampleMegabytes;    // of random bytes in the sample image
  uint64_t ProgramBytes;  // of shared libraries added, LZX-compressed; 0 for none
};

void MakeKit(const fs::path& work, const ImageCase& image) {
  platform::CreateMachine((work / "machine").string(), 64, "Bench");
  setenv("QBCD_MACHINE", (work / "machine").c_str(), 1);
  platform::ResetServices();
  MustRun("'" + OwnFolder() + "/qbcd-machine' kit --image-size " + std::to_string(image.SampleMegabytes) +
          " >/dev/null");
  qbcd::BuildPathTables();
  const std::string wim = platform::NativePath(std::string(kPeTools) + "\\winpe.wim");
  if (image.ProgramBytes > 0) {
    const pipeline_bench::ImageSize size = pipeline_bench::MakeImageRealistic(wim, image.ProgramBytes);
    std::printf("  %.0f MB of shared libraries, %.0f MB compressed (LZX)\n", size.ProgramBytes / 1e6,
                size.CompressedBytes / 1e6);
  } else {
    std::printf("  %d MB of random bytes, %.0f MB in the file\n", image.SampleMegabytes, fs::file_size(wim) / 1e6);
  }
}

// Pairs of runs, ours then the peer's; the first pair meets cold caches and is shown on its own.
void RunCase(const fs::path& work, const ImageCase& image) {
  std::printf("== %s image\n", image.Name);
  MakeKit(work, image);
  const fs::path overlay = work / "overlay";
  MakeOverlay(overlay);
  const std::string peTools = platform::NativePath(kPeTools);
  pipeline_bench::MakePeerMedia(peTools, (work / "media").string());
  std::ofstream(work / "start.cmd") << "X:\\Apps\\Applications.exe\r\n";

  std::vector<double> ours, peer, ratios;
  for (int round = 0; round <= kWarmRounds; ++round) {
    const double own = TimeOurs(platform::WindowsPathOf(overlay.string()));
    const double other = pipeline_bench::RunPeer((work / "media").string(), overlay.string(),
                                                 (work / "start.cmd").string(), (work / "peer.iso").string());
    std::printf("  %s: ours %.2f s, mkwinpeimg %.2f s, ratio %.2f\n", round == 0 ? "first" : "warm ", own, other,
                own / other);
    if (round == 0) continue;
    ours.push_back(own);
    peer.push_back(other);
    ratios.push_back(own / other);
  }
  std::printf("  warm, median: ours %.2f s, mkwinpeimg %.2f s; ratio ours/mkwinpeimg min %.2f, median %.2f\n",
              Median(ours), Median(peer), *std::min_element(ratios.begin(), ratios.end()), Median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t programMegabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 150;
  const ImageCase cases[] = {{"realistic", 1, programMegabytes * 1000000},
                             {"random-bytes", static_cast<int>(programMegabytes), 0}};
  const fs::path root = fs::temp_directory_path() / ("qbcd-bench-pipeline-" + std::to_string(getpid()));
  try {
    for (const ImageCase& image : cases) RunCase(root / image.Name, image);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_pipeline: %s\n", error.what());
    fs::remove_all(root);
    return 1;
  }
  fs::remove_all(root);
  return 0;
}
