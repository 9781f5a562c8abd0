// The imaging tool of the kit on this platform: mounts image 1 of a WIM file writable in a folder
// and unmounts it, committing the changes or discarding them.
#include <string>

#include "base/text_rules.h"
#include "kit/imagex/mount.h"
#include "kit/tool/tool.h"

namespace {

constexpr const char* kCommandLines =
    "  imagex /mountrw WIMFILE IMAGE FOLDER\n"
    "  imagex /unmount FOLDER [/commit]\n";
const std::string kUsage = kCommandLines + std::string(imagex::kMountedFilesNote);
const kit_tool::ToolInfo kImageX{"imagex", kUsage.c_str()};

int ImageNumber(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6)
    throw kit_tool::UnsupportedArguments("the image must be given by its number, not '" + text + "'");
  return std::stoi(text);
}

void Run(const kit_tool::Arguments& arguments) {
  if (arguments.size() == 4 && text_rules::SameTextAscii(arguments[0], "/mountrw"))
    imagex::MountWritable(arguments[1], ImageNumber(arguments[2]), arguments[3]);
  else if (arguments.size() == 2 && text_rules::SameTextAscii(arguments[0], "/unmount"))
    imagex::Unmount(arguments[1], false);
  else if (arguments.size() == 3 && text_rules::SameTextAscii(arguments[0], "/unmount") &&
           text_rules::SameTextAscii(arguments[2], "/commit"))
    imagex::Unmount(arguments[1], true);
  else
    kit_tool::RejectArguments(arguments);
}

}  // namespace

int main(int argc, char** argv) {
  return kit_tool::RunMain(kImageX, argc, argv, Run);
}
