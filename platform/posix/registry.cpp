// Registry of the simulated machine. Until the hive-backed registry lands, every call answers that
// it is not implemented, so callers take their documented failure paths.
#include "platform/default_services.h"
#include "platform/posix/machine.h"
#include "platform/winerror.h"

namespace platform {
namespace {

class UnavailableRegistry final : public IRegistry {
 public:
  int32_t OpenKey(HKEY, const std::string&, uint32_t, HKEY&) override { return kErrorCallNotImplemented; }
  int32_t CreateKey(HKEY, const std::string&, uint32_t, HKEY&) override { return kErrorCallNotImplemented; }
  int32_t QueryValue(HKEY, const std::string&, uint32_t&, std::string&) override { return kErrorCallNotImplemented; }
  int32_t SetValue(HKEY, const std::string&, uint32_t, const std::string&) override { return kErrorCallNotImplemented; }
  int32_t CloseKey(HKEY) override { return kErrorCallNotImplemented; }
  int32_t EnableRestorePrivilege() override { return kErrorCallNotImplemented; }
  int32_t LoadKey(HKEY, const std::string&, const std::string&) override { return kErrorCallNotImplemented; }
  int32_t UnLoadKey(HKEY, const std::string&) override { return kErrorCallNotImplemented; }
};

}  // namespace

std::unique_ptr<IRegistry> MakeDefaultRegistry() {
  return std::make_unique<UnavailableRegistry>();
}

void FillMachineRegistry(const Machine&) {}

}  // namespace platform
