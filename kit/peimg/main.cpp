// The image preparation tool of the kit on this platform. Preparing a mounted Windows PE image
// needs nothing here, so the tool checks that the folder holds one and leaves it unchanged.
#include <cstdio>
#include <filesystem>

#include "base/text_rules.h"
#include "kit/tool/tool.h"

namespace {

const kit_tool::ToolInfo kPeImg{"peimg", "  peimg /prep FOLDER /f"};

void Prepare(const std::string& folderPath) {
  kit_tool::Progress progress("Preparing image");
  std::error_code error;
  if (!std::filesystem::is_directory(kit_tool::NativePath(folderPath), error))
    throw kit_tool::Failure("the folder '" + folderPath + "' does not exist");
  if (!std::filesystem::is_directory(kit_tool::NativePath(folderPath + "\\Windows\\System32"), error))
    throw kit_tool::Failure("the folder '" + folderPath + "' holds no mounted Windows PE image (no Windows\\System32)");
  progress.Finish();
  std::printf("The image at %s is prepared\n", folderPath.c_str());
}

void Run(const kit_tool::Arguments& arguments) {
  if (arguments.size() == 3 && text_rules::SameTextAscii(arguments[0], "/prep") &&
      text_rules::SameTextAscii(arguments[2], "/f"))
    Prepare(arguments[1]);
  else
    kit_tool::RejectArguments(arguments);
}

}  // namespace

int main(int argc, char** argv) {
  return kit_tool::RunMain(kPeImg, argc, argv, Run);
}
