// The shell's opener on the simulated machine: the desktop's opener (xdg-open on PATH) is started for
// an address, and reaped once it ends, so that opening leaves no zombie process behind.
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;

// Child processes of this one that ended and were not waited for.
int ZombieChildren() {
  int zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (command) state ppid ...: the command may hold spaces, so the fields count from its ")".
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (state == 'Z' && parent == getpid()) ++zombies;
  }
  return zombies;
}

class ShellOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bin = qbcd_test::MakeTempFolder("qbcd-opener");
    marker_ = bin + "/opened.txt";
    const std::string opener = bin + "/xdg-open";
    // The marker appears whole (a rename) so that the wait below never reads it before its line.
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >" << marker_ << ".part && mv " << marker_ << ".part " << marker_
                          << "\n";
    fs::permissions(opener, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    previousPath_ = path ? path : "";
    setenv("PATH", (bin + ":" + previousPath_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", previousPath_.c_str(), 1); }

  qbcd_test::TempMachine machine_;
  std::string marker_;
  std::string previousPath_;
};

TEST_F(ShellOpener, OpensTheAddressAndReapsTheOpener) {
  const int before = ZombieChildren();
  EXPECT_GT(platform::Shell().ShellExecute("open", "https://example.org/kit", "", ""), 32);
  // The opener and its reaping run on their own; they are awaited here, for at most half a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((!fs::exists(marker_) || ZombieChildren() > before) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream opened(marker_);
  std::string address;
  std::getline(opened, address);
  EXPECT_EQ(address, "https://example.org/kit");
  EXPECT_EQ(ZombieChildren(), before) << "the ended opener was never waited for";
}

}  // namespace
