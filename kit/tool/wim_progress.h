// libwim's progress messages as the kit tools' percentage lines: one callback for every program
// that reads or writes image files.
#pragma once

#include <wimlib.h>

#include "kit/tool/tool.h"

namespace kit_tool {

// Registered with wimlib_register_progress_function, Context being a kit_tool::Progress.
inline enum wimlib_progress_status ReportWimProgress(enum wimlib_progress_msg message, union wimlib_progress_info* info,
                                                     void* context) {
  auto& progress = *static_cast<Progress*>(context);
  if (message == WIMLIB_PROGRESS_MSG_EXTRACT_STREAMS)
    progress.Report(info->extract.completed_bytes, info->extract.total_bytes);
  else if (message == WIMLIB_PROGRESS_MSG_WRITE_STREAMS)
    progress.Report(info->write_streams.completed_bytes, info->write_streams.total_bytes);
  return WIMLIB_PROGRESS_STATUS_CONTINUE;
}

}  // namespace kit_tool
