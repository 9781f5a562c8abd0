/*
 * Defines the title shown for the creator and runs the process-wide preparations, each as one
 * call, in the fixed order the header gives.
 */
#include "creator/main/startup.h"

#include "creator/paths/placeholders.h"
#include "creator/registry/hive_loading.h"
#include "creator/xml/str_adapter.h"
#include "platform/mapping.h"

namespace qbcd {

const char* const ApplicationTitle = "Quarny Boot CD Creator";

void InitializeCreator() {
  RegisterEventLogSource("Application", "KRT HiveManager", "", 7, 2);
  BuildPathTables();
  TStringAdapter::RegisterStandardAdapters();
  platform::FileMapping();
}

}  // namespace qbcd
