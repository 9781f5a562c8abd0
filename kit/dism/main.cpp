// The current deployment kit's imaging tool on this platform: the two command lines the creator
// runs, mounting image N of a WIM file writable in a folder and unmounting it with or without the
// changes, on the same image core as the older kit's imaging tool (and its table of mounts).
#include <map>
#include <string>

#include "base/text_rules.h"
#include "kit/imagex/mount.h"
#include "kit/tool/tool.h"

namespace {

constexpr const char* kCommandLines =
    "  dism /Mount-Image /ImageFile:WIMFILE /Index:N /MountDir:FOLDER\n"
    "  dism /Unmount-Image /MountDir:FOLDER /Commit|/Discard\n";
const std::string kUsage = kCommandLines + std::string(imagex::kMountedFilesNote);
const kit_tool::ToolInfo kDism{"dism", kUsage.c_str()};

// The words after the command, by their upper-case name: "/Index:1" is {"/INDEX", "1"}, "/Commit" is
// {"/COMMIT", ""}. A word given twice, or one that is no option, is refused.
std::map<std::string, std::string> Options(const kit_tool::Arguments& arguments) {
  std::map<std::string, std::string> options;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    const size_t colon = word.find(':');
    std::string name = word.substr(0, colon);
    name = text_rules::UpperAscii(name);
    if (name.size() < 2 || name[0] != '/' ||
        !options.emplace(name, colon == std::string::npos ? "" : word.substr(colon + 1)).second)
      kit_tool::RejectArguments(arguments);
  }
  return options;
}

int ImageIndex(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6)
    throw kit_tool::UnsupportedArguments("/Index takes the image's number, not '" + text + "'");
  return std::stoi(text);
}

bool Has(const std::map<std::string, std::string>& options, const char* name, bool withValue) {
  const auto found = options.find(name);
  return found != options.end() && found->second.empty() != withValue;
}

void Run(const kit_tool::Arguments& arguments) {
  const auto options = arguments.empty() ? std::map<std::string, std::string>{} : Options(arguments);
  if (!arguments.empty() && text_rules::SameTextAscii(arguments[0], "/Mount-Image") && options.size() == 3 &&
      Has(options, "/IMAGEFILE", true) && Has(options, "/INDEX", true) && Has(options, "/MOUNTDIR", true)) {
    imagex::MountWritable(options.at("/IMAGEFILE"), ImageIndex(options.at("/INDEX")), options.at("/MOUNTDIR"));
  } else if (!arguments.empty() && text_rules::SameTextAscii(arguments[0], "/Unmount-Image") && options.size() == 2 &&
             Has(options, "/MOUNTDIR", true) && (Has(options, "/COMMIT", false) || Has(options, "/DISCARD", false))) {
    imagex::Unmount(options.at("/MOUNTDIR"), options.count("/COMMIT") == 1);
  } else {
    kit_tool::RejectArguments(arguments);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return kit_tool::RunMain(kDism, argc, argv, Run);
}
