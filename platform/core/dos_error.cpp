/*
 * Maps errno values onto the engine's DOS codes through one switch, with wrappers that read the
 * current errno and a variant for writes.
 */
#include "platform/core/dos_error.h"

#include <cerrno>

namespace platform {

int DosCodeFromErrno(int err) {
  switch (err) {
    // ENOENT alone gives file-not-found (2), while a path that cannot be walked gives
    // path-not-found (3).
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EROFS:
    case EPERM:
    case EISDIR:
    case EEXIST:
      return kDosAccessDenied;
    case EBADF:
      return kDosAccessDenied;
    // A refused non-blocking attempt reports EAGAIN, which is taken as a lock violation (33).
    case EAGAIN:
      return kDosLockViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDosWriteError;
    case EIO:
      return kDosReadError;
    case ENOMEM:
      return 8;
    case EINVAL:
      return 1;
    case ESPIPE:
      return 25;
    // A failure that set no errno still yields a nonzero code.
    case 0:
      return kDosAccessDenied;
    default:
      return 31;  // general failure
  }
}

int LastDosCode() { return DosCodeFromErrno(errno); }

int DosWriteCodeFromErrno(int err) { return err == EIO ? kDosWriteError : DosCodeFromErrno(err); }

int LastWriteDosCode() { return DosWriteCodeFromErrno(errno); }

}  // namespace platform
