// How long the file finder takes to walk two large trees, against find(1) walking the same trees:
// a wide one (100 000 files in 1 101 folders) against a find that prints each entry's size and
// mode, so that both look at every entry's status, and a deep one (20 000 folders of 5 files)
// against a find that only reports files. The two run in alternating pairs; the first pair runs
// right after the tree was written (cold-ish) and is reported apart from the warm repeats.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "creator/files/file_finder.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

constexpr int kWarmRuns = 9;

// The peer that looks at every entry's status as the finder must (the goal's measure), and the one
// that only asks for files, which a folder listing's entry types answer without any status.
constexpr const char* kStatusPeer = "-printf '%p %s %m\\n'";
constexpr const char* kFilesPeer = "-type f";

struct TreeShape {
  const char* Title;
  const char* Folder;              // below C:\ of the machine
  int Top;                         // folders below the root
  int Below;                       // folders below each of those
  int FilesPerLeaf;                // files in each folder of the second level
  std::vector<const char*> Peers;  // find's arguments after the folder
};

const TreeShape kShapes[] = {
    {"100k files in 1 101 folders", "Wide", 100, 10, 100, {kStatusPeer}},
    {"20k folders x 5 files", "Deep", 200, 100, 5, {kFilesPeer, kStatusPeer}},
};

int64_t ExpectedFiles(const TreeShape& shape) {
  return int64_t{shape.Top} * shape.Below * shape.FilesPerLeaf;
}

int64_t ExpectedFolders(const TreeShape& shape) {
  return int64_t{shape.Top} * (shape.Below + 1);
}

// A fresh machine in a temporary folder, made current for the finder.
std::string MakeMachine() {
  std::string folder = (std::filesystem::temp_directory_path() / "qbcd-bench-files-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  platform::CreateMachine(folder, 64, "Bench");
  setenv("QBCD_MACHINE", folder.c_str(), 1);
  platform::ResetServices();
  return folder;
}

void WriteTree(const TreeShape& shape, const std::string& root) {
  for (int top = 0; top < shape.Top; ++top) {
    for (int below = 0; below < shape.Below; ++below) {
      const std::string leaf = root + "/dir" + std::to_string(top) + "/sub" + std::to_string(below);
      std::filesystem::create_directories(leaf);
      for (int file = 0; file < shape.FilesPerLeaf; ++file)
        std::ofstream(leaf + "/file" + std::to_string(file) + ".dat") << "x";
    }
  }
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our finder over the whole tree: full paths of every file and folder, as the wizard asks for them.
double TimeFinder(const TreeShape& shape) {
  std::vector<std::string> found;
  const double seconds = Seconds(
      [&] { qbcd::FindFiles(std::string("C:\\") + shape.Folder + "\\*.*", found, true, true, true, true, false); });
  if (static_cast<int64_t>(found.size()) != ExpectedFiles(shape) + ExpectedFolders(shape))
    throw std::runtime_error(std::string("the finder missed entries of ") + shape.Folder);
  return seconds;
}

// find as a child process whose output is read through a pipe, as a caller of find would read it.
double TimeFind(const TreeShape& shape, const std::string& root, const char* peer) {
  const std::string command = "find '" + root + "' " + peer;
  int64_t lines = 0;
  const double seconds = Seconds([&] {
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) throw std::runtime_error("cannot run find");
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, output)) > 0;)
      lines += std::count(buffer, buffer + got, '\n');
    if (pclose(output) != 0) throw std::runtime_error("find failed on " + root);
  });
  if (lines < ExpectedFiles(shape)) throw std::runtime_error("find missed entries of " + root);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The times of one peer against the finder's, pair by pair.
struct PeerTimes {
  const char* Peer;
  std::vector<double> Seconds;
  std::vector<double> Ratios;  // finder / peer
};

void PrintFirstPair(double ours, const PeerTimes& peer) {
  std::printf("  first pair vs find %s: finder %.3f s  find %.3f s  ratio x%.2f\n", peer.Peer, ours,
              peer.Seconds.front(), peer.Ratios.front());
}

void PrintWarmPairs(const std::vector<double>& ours, const PeerTimes& peer) {
  const std::vector<double> warmOurs(ours.begin() + 1, ours.end());
  const std::vector<double> warmPeer(peer.Seconds.begin() + 1, peer.Seconds.end());
  const std::vector<double> warmRatios(peer.Ratios.begin() + 1, peer.Ratios.end());
  std::printf("  warm, %d pairs vs find %s: finder median %.3f s  find median %.3f s\n", kWarmRuns, peer.Peer,
              Median(warmOurs), Median(warmPeer));
  std::printf("    ratio finder/find: min x%.2f  median x%.2f\n",
              *std::min_element(warmRatios.begin(), warmRatios.end()), Median(warmRatios));
}

// The finder and each peer in turn, the first round right after the tree was written.
void Measure(const TreeShape& shape, const std::string& machine) {
  const std::string root = machine + "/drive_c/" + shape.Folder;
  WriteTree(shape, root);
  std::vector<double> ours;
  std::vector<PeerTimes> peers;
  for (const char* peer : shape.Peers) peers.push_back({peer, {}, {}});
  for (int run = 0; run <= kWarmRuns; ++run) {
    ours.push_back(TimeFinder(shape));
    for (PeerTimes& peer : peers) {
      peer.Seconds.push_back(TimeFind(shape, root, peer.Peer));
      peer.Ratios.push_back(ours.back() / peer.Seconds.back());
    }
  }
  std::printf("\n%s\n", shape.Title);
  for (const PeerTimes& peer : peers) PrintFirstPair(ours.front(), peer);
  for (const PeerTimes& peer : peers) PrintWarmPairs(ours, peer);
}

}  // namespace

int main() {
  const std::string machine = MakeMachine();
  std::printf("The finder against find(1); the goal is at most x1.3 the time of find %s.\n", kStatusPeer);
  for (const TreeShape& shape : kShapes) Measure(shape, machine);
  std::error_code ignored;
  std::filesystem::remove_all(machine, ignored);
  return 0;
}
