// A kind of deployment kit described as data: how a kit folder of the kind is recognised and found,
// where it keeps its tools, its Windows PE and its boot files, what its tools are told, and what
// page 1 says of it. The creator's locator and pipeline, qbcd-machine's kit command and the sample
// kit writer read the same description, so a new kind is one new file in kinds/ and its line in
// KitKinds().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "creator/kit/architecture.h"

namespace qbcd {

enum class TKitKind : uint8_t { kkAutomatedInstallationKit, kkDeploymentKit };
enum class TAIKTool : uint8_t { atImageX, atPEImg, atOscdImg };

// Tokens in the tables: the CD's (boot files, image) or the tools' (tool paths) architecture, the
// working folder with its backslash, and the ISO file being written.
extern const char* const ArchitectureToken;
extern const char* const WorkToken;
extern const char* const IsoToken;

struct TKitTool {
  // Below the kit folder; empty for a tool this kind has not got. The tool is looked for at Path
  // first, then at FallbackPath.
  std::string Path;
  std::string FallbackPath;
  // The kit's name for it, e.g. "imagex.exe".
  std::string Name;
};

struct TKitKindDescription {
  TKitKind Kind;
  // How qbcd-machine's kit command names the kind ("aik", "current").
  const char* Name;
  // A folder below the kit folder that kits of this kind have and those of the kinds before it in
  // KitKinds() have not.
  const char* MarkerFolder;
  // The folder a kit of this kind is installed in on this machine, with its backslash; empty when
  // none is registered.
  std::string (*Locate)();
  // By TAIKTool.
  std::array<TKitTool, 3> Tools;
  // The architectures whose tools qbcd-machine installs as stand-ins (the locator itself takes a
  // 64-bit Windows's amd64 tools where they are there, else the x86 ones).
  std::vector<TAIKArchitecture> StandInArchitectures;
  // Its Windows PE image of one architecture, below the kit folder.
  std::string ImagePath;
  // "Source=Destination": below the kit folder, below the working folder; a source missing from the
  // kit is skipped, a folder is merged into the destination.
  std::vector<std::string> BootFiles;
  // Its EFI boot image signed for the 2023 certificate, below the kit folder, beside the 2011 one.
  // A kit ships it with the images that carry the boot files for 2023, so its presence tells page 1
  // before a build that the choice is there; the build takes the files from the image itself.
  std::string BootImage2023;
  // What its imaging tool is told; empty PrepareArguments: the kind has nothing that prepares an
  // image, and that step is skipped.
  std::string MountArguments;
  std::string PrepareArguments;
  std::string CommitArguments;
  std::string DiscardArguments;
  // What its ISO maker is told for a BIOS boot entry, and for a BIOS and a UEFI entry.
  std::string BiosIsoArguments;
  std::string UefiIsoArguments;
  // Page 1: the kit is complete, or it is not.
  std::string FoundText;
  std::string IncompleteText;
  // Where the sample kit's files go for this kind: "Sample=Kit", the sample's Windows PE folder entry
  // (the older kit's layout) and its place below the kit folder (<$ARCHITECTURE>: the sample's).
  std::vector<std::string> SampleFiles;
  // The registry value that names the root of kits of this kind, in the 32-bit view of HKLM (key
  // with a leading backslash); empty: none. qbcd-machine writes it when it installs a kit.
  std::string RootKey;
  std::string RootValue;
  // Where the kind's installer puts it on this machine, with its backslash.
  std::string (*InstallFolder)();
};

// Every kind, in the order the locator tries them; the first is the one assumed for a folder that
// holds no kit.
const std::vector<const TKitKindDescription*>& KitKinds();
const TKitKindDescription& KitKindOf(TKitKind Kind);
// The kind called Name, or nullptr.
const TKitKindDescription* KitKindNamed(const std::string& Name);
// The kind of the kit in KitFolder (with its backslash): the first whose marker folder is there.
const TKitKindDescription& RecogniseKitKind(const std::string& KitFolder);

// Path with the token replaced by the architecture's name.
std::string WithArchitecture(const std::string& Path, TAIKArchitecture Architecture);
// The two halves of a "Source=Destination" entry.
std::pair<std::string, std::string> SplitEntry(const std::string& Entry);

}  // namespace qbcd
