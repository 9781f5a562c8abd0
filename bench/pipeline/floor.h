// The floor of the pipeline benchmark: the least any maker of this CD does once the applications
// are staged. One copy of the kit's image into the ISO tree, one wimlib-imagex update that adds the
// applications and the SYSTEM hive with the start command, and the ISO written by xorriso with our
// arguments, which the kit's oscdimg stand-in passes (its own start is the only cost it adds).
#pragma once

#include <string>

#include "bench/pipeline/timed_process.h"

namespace pipeline_bench {

class Floor {
 public:
  // Takes from a finished build of ours in WorkFolder (native; C:\QuarnyBootCD) the ISO tree's boot
  // files, the boot images and the committed image's SYSTEM hive, into Folder: the native path of
  // kWindowsFolder on the current machine, which the oscdimg stand-in is given. AppsFolder holds the
  // applications as staged.
  Floor(const std::string& workFolder, const std::string& appsFolder, const std::string& folder);

  // Runs the three steps from KitWim (native) with the oscdimg stand-in OscdImg.
  RunTime Run(const std::string& kitWim, const std::string& oscdImg) const;

  static constexpr const char* kWindowsFolder = "C:\\BenchFloor";

 private:
  std::string folder_;
};

}  // namespace pipeline_bench
