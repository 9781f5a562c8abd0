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
    case ENXIO:  // a FIFO opened for writing without a reader, a device without its hardware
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
    case ELOOP:  // a link where O_NOFOLLOW refuses one, or too many links
      return kErrorCantResolveFilename;
    default:
      return kErrorInvalidParameter;
  }
}

}  // namespace platform
