#include "host/host_answers.h"

#include <cerrno>

namespace calshift {

HostAnswer ClassifyErrno(int error_number, ErrnoContext context) {
  const HostOperation operation = context.operation;

  // EAGAIN and EWOULDBLOCK may be one number, so they cannot both be cases
  // of the switch below. Outside a lock they only come from a descriptor
  // that someone made non-blocking, which says nothing about the file.
  if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
    return operation == HostOperation::Locking ? HostAnswer::SharingViolation
                                               : HostAnswer::OtherRefusal;
  }

  switch (error_number) {
    case ENOENT:
      // A device node that is not there is a unit the system does not have,
      // not a file to be created.
      if (operation == HostOperation::OpeningDevice) {
        return HostAnswer::UnitNotRecognised;
      }
      return context.directory_exists ? HostAnswer::FileNotFound
                                      : HostAnswer::PathNotFound;
    case ENOTDIR:
      return HostAnswer::PathNotFound;
    case EACCES:
      // POSIX lets a conflicting lock be refused with EACCES as well.
      return operation == HostOperation::Locking ? HostAnswer::SharingViolation
                                                 : HostAnswer::AccessDenied;
    case EPERM:
    case EISDIR:
      return HostAnswer::AccessDenied;
    case EEXIST:
    case ELOOP:
      // Creating never goes through a name that is there already, such as
      // a symbolic link that points nowhere: that name is not ours to use.
      return operation == HostOperation::Creating ? HostAnswer::AccessDenied
                                                  : HostAnswer::OtherRefusal;
    case EBUSY:
    case ETXTBSY:
      return HostAnswer::SharingViolation;
    case ENOSPC:
    case EDQUOT:
      if (operation == HostOperation::Creating) return HostAnswer::DirectoryFull;
      if (operation == HostOperation::Writing) {
        return HostAnswer::FewerBytesAccepted;
      }
      return HostAnswer::OtherRefusal;
    case EFBIG:
      return operation == HostOperation::Writing ? HostAnswer::FewerBytesAccepted
                                                 : HostAnswer::OtherRefusal;
    case EROFS:
      return HostAnswer::WriteProtected;
    case ENXIO:
    case ENODEV:
      return HostAnswer::UnitNotRecognised;
    case EIO:
      return HostAnswer::HardwareOther;
    default:
      return HostAnswer::OtherRefusal;
  }
}

}  // namespace calshift
