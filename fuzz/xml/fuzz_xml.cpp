// Fuzzes the XML reader: any input either loads or is refused with one of the library's
// exceptions, leaving no tree; in a loaded tree every attribute is found at its own place by its
// name, and the tree is written out and read again.
#include <cstdint>
#include <cstdlib>

#include "creator/xml/xml_lib.h"

namespace {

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

void Load(qbcd::TXMLLib& document, const char* start, const char* end) {
  try {
    document.LoadFromBuffer(start, end);
  } catch (const platform::Exception&) {
    if (document.RootNode() != nullptr) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  qbcd::TXMLLib document;
  Configure(document.Config(), data[0]);
  const char* start = reinterpret_cast<const char*>(data) + 1;
  Load(document, start, start + size - 1);
  if (document.RootNode() == nullptr) return 0;
  CheckAttributeLookups(*document.RootNode());
  qbcd::TMemoryStream written;
  try {
    document.RootNode()->SaveToStream(written);
  } catch (const qbcd::EXMLNodeNameInvalid&) {
    return 0;
  }
  const std::string text = written.DataString();
  qbcd::TXMLLib again;
  Configure(again.Config(), data[0]);
  Load(again, text.data(), text.data() + text.size());
  return 0;
}
