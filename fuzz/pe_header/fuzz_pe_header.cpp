// Fuzzes the reader of a program's machine type: any file must be answered without fault, and the
// answer of the reader, which reads the DOS header and then the PE header at its offset, must be the
// one that the whole file, read at once and looked at in memory, gives.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "creator/files/program_machine.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// The file the input is written to, as a native and as a Windows path, on a machine of the run's own.
struct InputFile {
  fs::path folder;
  std::string native;
  std::string windows;
};

InputFile& Input() {
  static InputFile input;
  return input;
}

void RemoveFolder() {
  std::error_code ignored;
  fs::remove_all(Input().folder, ignored);
}

uint32_t LittleEndian(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

// The rule on the whole file in memory: "MZ" and a 64-byte DOS header, "PE\0\0" and the machine
// field whole at the offset the DOS header gives.
std::string WholeFileAnswer(const std::string& bytes) {
  if (bytes.size() < 64 || bytes.compare(0, 2, "MZ") != 0) return "";
  const uint64_t header = LittleEndian(bytes, 0x3C, 4);
  if (header + 6 > bytes.size() || bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0) return "";
  switch (LittleEndian(bytes, header + 4, 2)) {
    case 0x014C:
      return "x86";
    case 0x8664:
      return "amd64";
    case 0x0200:
      return "ia64";
    case 0xAA64:
      return "arm64";
    default:
      return "";
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  InputFile& input = Input();
  input.folder = fs::temp_directory_path() / ("fuzz_pe_header." + std::to_string(::getpid()));
  fs::create_directories(input.folder);
  std::atexit(RemoveFolder);
  platform::CreateMachine((input.folder / "machine").string(), 64, "Fuzz");
  setenv("QBCD_MACHINE", (input.folder / "machine").c_str(), 1);
  platform::Machine::Reset();
  platform::ResetServices();
  input.native = (input.folder / "program.exe").string();
  input.windows = platform::WindowsPathOf(input.native);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(Input().native, std::ios::binary | std::ios::trunc) << bytes;
  if (qbcd::ProgramMachineType(Input().windows) != WholeFileAnswer(bytes)) std::abort();
  return 0;
}
