// Windows error codes and constants that cross the platform boundary with their Windows values.
#pragma once

#include <cstdint>

namespace platform {

// Each value matches the Windows code of the same name, so answers from GetLastError or the
// registry calls compare with these directly.
constexpr int32_t kErrorSuccess = 0;
constexpr int32_t kErrorFileNotFound = 2;
constexpr int32_t kErrorPathNotFound = 3;
constexpr int32_t kErrorAccessDenied = 5;
constexpr int32_t kErrorInvalidHandle = 6;
constexpr int32_t kErrorNotEnoughMemory = 8;
constexpr int32_t kErrorBadFormat = 11;
constexpr int32_t kErrorInvalidDrive = 15;
constexpr int32_t kErrorNotReady = 21;
constexpr int32_t kErrorSharingViolation = 32;
constexpr int32_t kErrorLockViolation = 33;
constexpr int32_t kErrorFileExists = 80;
constexpr int32_t kErrorInvalidParameter = 87;
constexpr int32_t kErrorDiskFull = 112;
constexpr int32_t kErrorCallNotImplemented = 120;
constexpr int32_t kErrorInvalidName = 123;
constexpr int32_t kErrorDirNotEmpty = 145;
constexpr int32_t kErrorBadPathname = 161;
constexpr int32_t kErrorAlreadyExists = 183;
constexpr int32_t kErrorNoMoreFiles = 18;
// Answered when a buffer is too small for the data, as RegQueryValueExA does.
constexpr int32_t kErrorMoreData = 234;
// Answered by hive loading when the file is no registry hive.
constexpr int32_t kErrorNotRegistryFile = 1017;
constexpr int32_t kErrorKeyDeleted = 1018;
// Answered by calls that need a privilege the token has not enabled.
constexpr int32_t kErrorPrivilegeNotHeld = 1314;
constexpr int32_t kErrorCantAccessFile = 1920;
constexpr int32_t kErrorCantResolveFilename = 1921;

// File attributes as FindFirstFile reports them.
constexpr uint32_t kFileAttributeReadOnly = 0x01;
// The attributes are bits and combine with OR: a hidden read-only folder reports 0x02 | 0x01 |
// 0x10, that is 0x13.
constexpr uint32_t kFileAttributeHidden = 0x02;
constexpr uint32_t kFileAttributeSystem = 0x04;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeArchive = 0x20;
constexpr uint32_t kFileAttributeNormal = 0x80;

// Drive types as GetDriveTypeA answers them.
constexpr uint32_t kDriveUnknown = 0;
// Answered for a root path that names no mounted volume.
constexpr uint32_t kDriveNoRootDir = 1;
constexpr uint32_t kDriveRemovable = 2;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kDriveRemote = 4;
constexpr uint32_t kDriveCdrom = 5;
constexpr uint32_t kDriveRamdisk = 6;

}  // namespace platform
