// Helpers of the XML library's tests: loading a text from an exactly sized heap block, so that
// the sanitizers see any read past its end.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "creator/xml/xml_lib.h"

namespace qbcd_test {

inline bool LoadText(qbcd::TXMLLib& document, const std::string& text) {
  auto block = std::make_unique<char[]>(text.size());
  if (!text.empty()) std::memcpy(block.get(), text.data(), text.size());
  return document.LoadFromBuffer(block.get(), block.get() + text.size());
}

// The message of the exception of type E that Action raises; fails the test when none is raised.
template <typename E, typename Action>
std::string MessageOf(Action action) {
  try {
    action();
  } catch (const E& error) {
    return error.what();
  }
  return "<no exception>";
}

}  // namespace qbcd_test
