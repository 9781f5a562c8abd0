/*
 * Keeps the list of known kit kinds and looks one up by enum value, by name, or by which kind's
 * marker folder a kit folder holds. It also fills in the architecture token and splits the
 * Source=Destination entries of the description tables.
 */
#include "creator/kit/kit_kind.h"

#include "base/text_rules.h"
#include "creator/kit/kinds/kinds.h"
#include "platform/platform.h"

namespace qbcd {

const char* const ArchitectureToken = "<$ARCHITECTURE>";
const char* const WorkToken = "<$WORK>";
const char* const IsoToken = "<$ISO>";

const std::vector<const TKitKindDescription*>& KitKinds() {
  static const std::vector<const TKitKindDescription*> kinds = {&WindowsAikKind, &DeploymentKitKind};
  return kinds;
}

const TKitKindDescription& KitKindOf(TKitKind Kind) {
  for (const TKitKindDescription* kind : KitKinds()) {
    if (kind->Kind == Kind) return *kind;
  }
  // A value not in the list falls back to the first kind.
  return *KitKinds().front();
}

const TKitKindDescription* KitKindNamed(const std::string& Name) {
  for (const TKitKindDescription* kind : KitKinds()) {
    if (Name == kind->Name) return kind;
  }
  return nullptr;
}

const TKitKindDescription& RecogniseKitKind(const std::string& KitFolder) {
  for (const TKitKindDescription* kind : KitKinds()) {
    // The first kind whose marker folder exists wins, so the order of KitKinds decides.
    if (platform::Files().DirectoryExists(KitFolder + kind->MarkerFolder)) return *kind;
  }
  return *KitKinds().front();
}

std::string WithArchitecture(const std::string& Path, TAIKArchitecture Architecture) {
  return text_rules::ReplaceAll(Path, ArchitectureToken, ArchitectureName(Architecture));
}

std::pair<std::string, std::string> SplitEntry(const std::string& Entry) {
  const auto equals = Entry.find('=');
  // Without '=', the whole entry is the source and the destination is empty. Only the first '='
  // splits, so "a=b=c" gives "a" and "b=c".
  if (equals == std::string::npos) return {Entry, ""};
  return {Entry.substr(0, equals), Entry.substr(equals + 1)};
}

}  // namespace qbcd
