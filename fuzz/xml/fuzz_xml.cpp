// Fuzzes the XML reader: any input either loads or is refused with one of the library's
// exceptions, leaving no tree; in a loaded tree every attribute is found at its own place by its
// name, and the tree is written out and read again. The input is also written to a file, read with
// TXMLLib::LoadFromFile and through the memory-mapped file stream with TXMLLib::LoadFromStream: the
// reader's two cursors, a byte range and a stream, must come to the same tree or the same refusal.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "creator/xml/memory_mapped_file_stream.h"
#include "creator/xml/xml_lib.h"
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

// The first byte picks a few settings, so that their paths are reached too.
void Configure(qbcd::TXMLLibConfig& config, uint8_t flags) {
  config.CheckNodeNames = (flags & 1) != 0;
  config.IgnoreNodeNameCase = (flags & 2) != 0;
  config.AllowRootAttributes = (flags & 4) != 0;
  config.AdapterOptions->IgnoreIllegalChars = (flags & 8) != 0;
  config.MaxInvalidChars = (flags & 16) != 0 ? -1 : 10;
  if ((flags & 32) != 0) config.QuoteChars.set('\'');
  config.ExpandEmptyNodes = (flags & 64) != 0;
  config.IgnoreAttributeNameCase = (flags & 128) != 0;
}

// The reader refuses repeated names under the case setting, so each name's first match is itself;
// long lists answer through their index, short ones by a walk.
void CheckAttributeLookups(const qbcd::TXMLNode& node) {
  if (node.Parent() != nullptr) {
    const qbcd::TXMLAttributeList& attributes = node.Attributes();
    for (int32_t i = 0; i < attributes.Count(); ++i)
      if (attributes.IndexOfName(attributes.GetAttributeByIndex(i)->Name()) != i) std::abort();
  }
  for (int32_t i = 0; i < node.Nodes().Count(); ++i)
    if (const qbcd::TXMLNode* child = node.Nodes().GetNodeByIndex(i)) CheckAttributeLookups(*child);
}

// What a load came to: the tree as written, or the refusal, or no element.
std::string Outcome(qbcd::TXMLLib& document, const std::function<bool()>& load) {
  try {
    if (!load()) return "no element";
  } catch (const platform::Exception& error) {
    if (document.RootNode() != nullptr) std::abort();
    return std::string("refused: ") + error.what();
  }
  qbcd::TMemoryStream written;
  try {
    document.RootNode()->SaveToStream(written);
  } catch (const qbcd::EXMLNodeNameInvalid& error) {
    return std::string("not written: ") + error.what();
  }
  return written.DataString();
}

void WriteInputFile(const uint8_t* data, size_t size) {
  std::ofstream out(Input().native, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string OutcomeOfFile(uint8_t flags) {
  qbcd::TXMLLib document;
  Configure(document.Config(), flags);
  return Outcome(document, [&] { return document.LoadFromFile(Input().windows); });
}

std::string OutcomeOfMappedStream(uint8_t flags) {
  qbcd::TXMLLib document;
  Configure(document.Config(), flags);
  qbcd::TMemoryMappedFileStream stream(Input().windows, "", qbcd::fmOpenRead | qbcd::fmShareDenyWrite);
  return Outcome(document, [&] { return document.LoadFromStream(stream); });
}

}  // namespace

// A machine in a temporary folder: the mapped file stream opens Windows paths.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  InputFile& input = Input();
  input.folder = fs::temp_directory_path() / ("fuzz_xml." + std::to_string(::getpid()));
  fs::create_directories(input.folder);
  std::atexit(RemoveFolder);
  platform::CreateMachine((input.folder / "machine").string(), 64, "Fuzz");
  setenv("QBCD_MACHINE", (input.folder / "machine").c_str(), 1);
  platform::Machine::Reset();
  platform::ResetServices();
  input.native = (input.folder / "input.xml").string();
  input.windows = platform::WindowsPathOf(input.native);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* start = reinterpret_cast<const char*>(data) + 1;
  qbcd::TXMLLib document;
  Configure(document.Config(), data[0]);
  const std::string outcome = Outcome(document, [&] { return document.LoadFromBuffer(start, start + size - 1); });
  WriteInputFile(data + 1, size - 1);
  if (OutcomeOfFile(data[0]) != outcome || OutcomeOfMappedStream(data[0]) != outcome) std::abort();
  if (document.RootNode() == nullptr || outcome.starts_with("not written: ")) return 0;
  CheckAttributeLookups(*document.RootNode());
  qbcd::TXMLLib again;
  Configure(again.Config(), data[0]);
  Outcome(again, [&] { return again.LoadFromBuffer(outcome.data(), outcome.data() + outcome.size()); });
  return 0;
}
