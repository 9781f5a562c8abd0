#include "platform/posix/errors.h"

#include <cerrno>

#include "platform/winerror.h"

namespace platform {

int32_t WindowsErrorOf(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case ENOSPC:
    case EFBIG:
      return kErrorDiskFull;
    case EAGAIN:
      return kErrorLockViolation;
    case ENAMETOOLONG:
      return kErrorInvalidName;
    case EEXIST:
      return kErrorAlreadyExists;
    case ENOTEMPTY:
      return kErrorDirNotEmpty;
    default:
      return kErrorInvalidParameter;
  }
}

}  // namespace platform
