// The CD image: the kit's ISO maker writes the ISO tree, with its boot sectors, at ISOPath.
#include "creator/kit/automated_installation_kit.h"
#include "creator/kit/build_output.h"

namespace qbcd {
namespace {

class TIsoFileOutput : public IBuildOutput {
 public:
  std::string Name() const override { return "ISO file"; }
  std::string Path(const TAutomatedInstallationKit& Kit) const override { return Kit.ISOPath(); }
  bool Write(TAutomatedInstallationKit& Kit) const override {
    Kit.Log("Creating ISO image file...");
    return Kit.RunTool(TAIKAction::aaCreateISO);
  }
};

}  // namespace

std::unique_ptr<IBuildOutput> IsoFileOutput() {
  return std::make_unique<TIsoFileOutput>();
}

}  // namespace qbcd
