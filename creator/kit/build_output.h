// The files a build makes from its prepared ISO tree and its committed image (the ISO file, the USB
// stick image), one class each in outputs/. The kit asks every output of the build to write
// itself once the image is committed; the front ends copy an output elsewhere by its path.
#pragma once

#include <memory>
#include <string>

namespace qbcd {

class TAutomatedInstallationKit;

class IBuildOutput {
 public:
  virtual ~IBuildOutput() = default;
  // What it is, as the log and the console name it ("ISO file").
  virtual std::string Name() const = 0;
  // Where the build writes it (a Windows path).
  virtual std::string Path(const TAutomatedInstallationKit& Kit) const = 0;
  // Writes it, each step a log line of the kit's; false when it could not be written.
  virtual bool Write(TAutomatedInstallationKit& Kit) const = 0;
};

// The CD image, written by the kit's ISO maker at the kit's ISOPath.
std::unique_ptr<IBuildOutput> IsoFileOutput();
// The USB stick image, written by the image maker qbcd-usbimage in MakerFolder (a Windows path with
// its trailing backslash: the creator's own folder) beside the ISO file, with the extension .img.
std::unique_ptr<IBuildOutput> UsbImageOutput(const std::string& MakerFolder);

}  // namespace qbcd
