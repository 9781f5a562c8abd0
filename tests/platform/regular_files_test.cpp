// Only regular files are opened where a file is read or appended to: a FIFO, a device or a folder in
// a file's place is refused as a file that cannot be read is, and never blocks the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "machine/machine.h"
#include "platform/exception.h"
#include "platform/mapping.h"
#include "platform/platform.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;

// A way of opening a file, with what it answers when the file is refused and when it is a good one.
struct Opener {
  const char* name;
  const char* FileName;  // where the entry is made, below a fresh folder of the machine
  std::function<std::string(const std::string& native)> Open;
  const char* Refused;
  const char* Accepted;
};

// What stands where the file is expected.
struct Entry {
  const char* name;
  std::function<void(const std::string& native)> Make;
  bool Regular;
};

std::string ReadBy(const std::string& native) {
  const auto content = platform::Files().ReadFile(platform::WindowsPathOf(native));
  return content ? "read " + *content : "refused";
}

std::string AppendBy(const std::string& native) {
  return platform::Files().AppendFile(platform::WindowsPathOf(native), "more") ? "appended" : "refused";
}

std::string ReadAtBy(const std::string& native) {
  const auto content = platform::Files().ReadFileAt(platform::WindowsPathOf(native), 1, 7);
  return content ? "read " + *content : "refused";
}

std::string WriteAtBy(const std::string& native) {
  return platform::Files().WriteFileAt(platform::WindowsPathOf(native), 1, "more") ? "written" : "refused";
}

std::string MapBy(const std::string& native) {
  auto& mapping = platform::FileMapping();
  const auto file =
      mapping.OpenFile(platform::WindowsPathOf(native), platform::FileAccess::Read, platform::FileSharing::Read, false);
  if (file == platform::kInvalidOsHandle) return "refused with " + std::to_string(mapping.LastError());
  mapping.CloseFile(file);
  return "opened";
}

std::string MachineBy(const std::string& native) {
  try {
    platform::Machine machine(fs::path(native).parent_path().string());
    return "read";
  } catch (const platform::Exception& error) {
    return std::string(error.what()).starts_with("No machine at ") ? "refused" : error.what();
  }
}

const Opener kOpeners[] = {
    {"ReadFile", "file.txt", ReadBy, "refused", "read [Machine]\n"},
    {"AppendFile", "file.txt", AppendBy, "refused", "appended"},
    {"ReadFileAt", "file.txt", ReadAtBy, "refused", "read Machine"},
    {"WriteFileAt", "file.txt", WriteAtBy, "refused", "written"},
    {"FileMapping", "plugin.xml", MapBy, "refused with 5", "opened"},
    {"MachineIni", "machine.ini", MachineBy, "refused", "read"},
};

const Entry kEntries[] = {
    {"RegularFile", [](const std::string& n) { std::ofstream(n) << "[Machine]\n"; }, true},
    {"Fifo", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0644), 0); }, false},
    {"Device", [](const std::string& n) { fs::create_symlink("/dev/zero", n); }, false},
    {"Folder", [](const std::string& n) { fs::create_directory(n); }, false},
};

// Runs Call on a thread of its own: a call blocked on a FIFO fails the test after a generous time
// instead of hanging the suite (the thread is left behind, blocked, until the program ends).
std::optional<std::string> Bounded(std::function<std::string()> call) {
  auto task = std::make_shared<std::packaged_task<std::string()>>(std::move(call));
  auto answer = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

class RegularFilesOnly : public ::testing::TestWithParam<std::tuple<Opener, Entry>> {
 protected:
  qbcd_test::TempMachine machine_;
};

TEST_P(RegularFilesOnly, AreOpenedWithoutBlocking) {
  const auto& [opener, entry] = GetParam();
  ASSERT_TRUE(platform::Files().ForceDirectories("C:\\Place"));
  const std::string native = machine_.Native("C:\\Place") + "/" + opener.FileName;
  entry.Make(native);
  const auto answer = Bounded([open = opener.Open, native] { return open(native); });
  ASSERT_TRUE(answer.has_value()) << "the open blocked";
  EXPECT_EQ(*answer, entry.Regular ? opener.Accepted : opener.Refused);
}

INSTANTIATE_TEST_SUITE_P(Openers, RegularFilesOnly,
                         ::testing::Combine(::testing::ValuesIn(kOpeners), ::testing::ValuesIn(kEntries)),
                         [](const auto& test) {
                           return qbcd_test::SanitizedCaseName(std::string(std::get<0>(test.param).name) + "_" +
                                                               std::get<1>(test.param).name);
                         });

}  // namespace
