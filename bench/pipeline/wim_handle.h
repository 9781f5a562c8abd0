// What both halves of the pipeline benchmark need of libwim: an owned WIM and an error check.
#pragma once

#include <wimlib.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace pipeline_bench {

using Wim = std::unique_ptr<WIMStruct, void (*)(WIMStruct*)>;

inline void Check(int code, const std::string& what) {
  if (code != 0) throw std::runtime_error(what + ": " + wimlib_get_error_string(wimlib_error_code(code)));
}

}  // namespace pipeline_bench
