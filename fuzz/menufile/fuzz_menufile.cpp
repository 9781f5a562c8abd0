// libFuzzer target for reading menu files: any bytes must load, give menu entries and save without
// fault, and a saved document must read back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shared/menufile/menu_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  menufile::TMemIniFile ini;
  ini.LoadFromText(text);
  auto everyOtherExists = [](const std::string& path) { return path.size() % 2 == 0; };
  auto entries = menufile::ReadMenuEntries(ini, "X:\\Apps\\", everyOtherExists);
  if (entries.size() != ini.ReadSections().size()) std::abort();

  std::string saved = ini.SaveToText();
  menufile::TMemIniFile reloaded;
  reloaded.LoadFromText(saved);
  if (reloaded.SaveToText() != saved) std::abort();
  return 0;
}
