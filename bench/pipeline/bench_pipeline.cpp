// Times the whole qbcd process making an amd64 CD with the sample applications against wimlib's
// mkwinpeimg given the same kit image, the same applications as its overlay and the same start
// command, and against the floor (floor.h); per kit image, in rounds of one run each, the first
// round a warm-up shown apart. Two images: about 150 MB of shared libraries, and several thousand
// files of headers and shared libraries, as a real Windows PE image holds; both LZX-compressed.
// Last, the size of the image each committed: ours compresses what it appends more quickly.
// Usage: bench_pipeline [ROUNDS] (default 8, the warm-up included; about a minute).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/pipeline/floor.h"
#include "bench/pipeline/peer.h"
#include "bench/pipeline/realistic_image.h"
#include "bench/pipeline/timed_process.h"

namespace {

namespace fs = std::filesystem;
using pipeline_bench::RunTime;

constexpr const char* kArchitecture = "amd64";
constexpr const char* kPeTools = "C:\\Program Files\\Windows AIK\\Tools\\PETools";
constexpr const char* kWorkFolder = "C:\\QuarnyBootCD";
constexpr uint64_t kMegabyte = 1000000;

struct ImageCase {
  const char* Name;
  std::vector<pipeline_bench::ImageContent> Contents;
};

// One of the programs built beside this one.
std::string Program(const char* name) {
  return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

std::string NativeOf(const std::string& windowsPath) {
  return pipeline_bench::OutputOf({Program("qbcd-machine"), "path", windowsPath});
}

// A sample machine (kit and applications) whose kit image holds the case's files; answers the
// image's native path.
std::string MakeMachine(const fs::path& folder, const ImageCase& image) {
  pipeline_bench::OutputOf({Program("qbcd-machine"), "init", folder.string(), "--sample"});
  setenv("QBCD_MACHINE", folder.c_str(), 1);
  const std::string wim = NativeOf(std::string(kPeTools) + "\\" + kArchitecture + "\\winpe.wim");
  const pipeline_bench::ImageSize size = pipeline_bench::MakeImageRealistic(wim, image.Contents);
  std::printf("  %llu files added, %.0f MB, %.0f MB in the WIM (LZX)\n", static_cast<unsigned long long>(size.Files),
              static_cast<double>(size.AddedBytes) / kMegabyte, static_cast<double>(size.CompressedBytes) / kMegabyte);
  return wim;
}

RunTime RunOurs(const fs::path& log) {
  return pipeline_bench::RunTimed({Program("qbcd"), "--arch", kArchitecture}, log.string());
}

// The three contenders of one case, set up from a build of ours that stages the applications.
struct Contenders {
  pipeline_bench::PeerInput Peer;
  pipeline_bench::Floor Floor;
  std::string KitWim;
};

Contenders Prepare(const fs::path& work, const std::string& kitWim) {
  RunOurs(work / "ours.log");
  const std::string ourWork = NativeOf(kWorkFolder);
  const fs::path overlay = work / "overlay";
  fs::create_directories(overlay);
  fs::copy(fs::path(ourWork) / "Apps", overlay / "Apps", fs::copy_options::recursive);
  std::ofstream(work / "start.cmd") << "X:\\Apps\\Applications.exe\r\n";
  return {{NativeOf(kPeTools), kArchitecture, kitWim, overlay.string(), (work / "start.cmd").string()},
          pipeline_bench::Floor(ourWork, (overlay / "Apps").string(), NativeOf(pipeline_bench::Floor::kWindowsFolder)),
          kitWim};
}

struct Round {
  RunTime Ours, Peer, Floor;
};

Round RunRound(const fs::path& work, const Contenders& contenders) {
  Round round;
  round.Ours = RunOurs(work / "ours.log");
  round.Peer = pipeline_bench::RunPeer(contenders.Peer, (work / "peer.iso").string(), (work / "peer.log").string());
  round.Floor = contenders.Floor.Run(contenders.KitWim, Program("qbcd-oscdimg"));
  return round;
}

void PrintRound(const char* label, const Round& round) {
  std::printf("  %s: ours %.2f s (CPU %.2f s), mkwinpeimg %.2f s (CPU %.2f s), floor %.2f s (CPU %.2f s)\n", label,
              round.Ours.Wall, round.Ours.Cpu, round.Peer.Wall, round.Peer.Cpu, round.Floor.Wall, round.Floor.Cpu);
}

// Min and median of the rounds' ratios of ours to another contender, by wall and by CPU time.
void PrintRatios(const char* against, const std::vector<Round>& rounds, RunTime Round::*other) {
  std::vector<double> wall, cpu;
  for (const Round& round : rounds) {
    wall.push_back(round.Ours.Wall / (round.*other).Wall);
    cpu.push_back(round.Ours.Cpu / (round.*other).Cpu);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("  ours / %s: wall min %.2f median %.2f, CPU min %.2f median %.2f\n", against, wall.front(),
              wall[wall.size() / 2], cpu.front(), cpu[cpu.size() / 2]);
}

void PrintImageSizes() {
  const std::string bootImage = "\\ISO\\sources\\boot.wim";
  const auto ours = fs::file_size(NativeOf(kWorkFolder + bootImage));
  const auto floor = fs::file_size(NativeOf(pipeline_bench::Floor::kWindowsFolder + bootImage));
  std::printf("  committed image: ours %.2f MB, floor %.2f MB (%+.2f %%)\n", static_cast<double>(ours) / kMegabyte,
              static_cast<double>(floor) / kMegabyte,
              100.0 * (static_cast<double>(ours) - static_cast<double>(floor)) / static_cast<double>(floor));
}

void RunCase(const fs::path& work, const ImageCase& image, int rounds) {
  std::printf("== %s image\n", image.Name);
  fs::create_directories(work);
  const Contenders contenders = Prepare(work, MakeMachine(work / "machine", image));
  PrintRound("warm-up", RunRound(work, contenders));
  std::vector<Round> measured;
  for (int round = 1; round < rounds; ++round) {
    measured.push_back(RunRound(work, contenders));
    PrintRound(("round " + std::to_string(round)).c_str(), measured.back());
  }
  PrintRatios("mkwinpeimg", measured, &Round::Peer);
  PrintRatios("floor", measured, &Round::Floor);
  PrintImageSizes();
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each round's line as it is measured, also into a pipe
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 8;
  if (rounds < 2) {
    std::fprintf(stderr, "usage: bench_pipeline [ROUNDS]  (at least 2: a warm-up and one measured round)\n");
    return 2;
  }
  const ImageCase cases[] = {{"library", {{"", 150 * kMegabyte}}},
                             {"many-files", {{"/usr/include", 120 * kMegabyte}, {"", 80 * kMegabyte}}}};
  const fs::path root = fs::temp_directory_path() / ("qbcd-bench-pipeline-" + std::to_string(getpid()));
  try {
    pipeline_bench::AdoptLeftProcesses();
    for (const ImageCase& image : cases) RunCase(root / image.Name, image, rounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_pipeline: %s (the files are kept in %s)\n", error.what(), root.c_str());
    return 1;
  }
  fs::remove_all(root);
  return 0;
}
