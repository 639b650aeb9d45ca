#include "host/host_answers.h"

#include <cerrno>
#include <ostream>

#include <gtest/gtest.h>

#include "tests/support/case_printers.h"

namespace calshift {

namespace {

using Op = HostOperation;
using A = HostAnswer;

TEST(HostAnswersTest, SortsErrnoByRequest) {
  constexpr bool MISSING_DIRECTORY = false;
  constexpr bool DIRECTORY_PRESENT = true;
  struct Case {
    const char* label;
    int error_number;
    ErrnoContext context;
    HostAnswer expected;
  } cases[] = {
      {"ENOENT open, no directory", ENOENT, {Op::Opening, MISSING_DIRECTORY}, A::PathNotFound},
      {"ENOENT open, directory", ENOENT, {Op::Opening, DIRECTORY_PRESENT}, A::FileNotFound},
      {"ENOENT create, no directory", ENOENT, {Op::Creating, MISSING_DIRECTORY}, A::PathNotFound},
      {"ENOENT create, directory", ENOENT, {Op::Creating, DIRECTORY_PRESENT}, A::FileNotFound},
      {"ENOENT device node", ENOENT, {Op::OpeningDevice, DIRECTORY_PRESENT}, A::UnitNotRecognised},
      {"ENOTDIR", ENOTDIR, {Op::Opening, DIRECTORY_PRESENT}, A::PathNotFound},
      {"EACCES open", EACCES, {Op::Opening}, A::AccessDenied},
      {"EACCES write", EACCES, {Op::Writing}, A::AccessDenied},
      {"EPERM", EPERM, {Op::Opening}, A::AccessDenied},
      {"EISDIR open", EISDIR, {Op::Opening}, A::AccessDenied},
      {"EISDIR create", EISDIR, {Op::Creating}, A::AccessDenied},
      {"EISDIR read", EISDIR, {Op::Reading}, A::AccessDenied},
      {"EBUSY", EBUSY, {Op::Opening}, A::SharingViolation},
      {"ETXTBSY", ETXTBSY, {Op::Opening}, A::SharingViolation},
      {"EAGAIN lock", EAGAIN, {Op::Locking}, A::SharingViolation},
      {"EWOULDBLOCK lock", EWOULDBLOCK, {Op::Locking}, A::SharingViolation},
      {"EACCES lock", EACCES, {Op::Locking}, A::SharingViolation},
      {"EAGAIN read", EAGAIN, {Op::Reading}, A::OtherRefusal},
      {"EAGAIN write", EAGAIN, {Op::Writing}, A::OtherRefusal},
      {"ENOSPC create", ENOSPC, {Op::Creating}, A::DirectoryFull},
      {"EEXIST create", EEXIST, {Op::Creating}, A::AccessDenied},
      {"ELOOP create", ELOOP, {Op::Creating}, A::AccessDenied},
      {"ELOOP open", ELOOP, {Op::Opening}, A::OtherRefusal},
      {"EDQUOT create", EDQUOT, {Op::Creating}, A::DirectoryFull},
      {"ENOSPC write", ENOSPC, {Op::Writing}, A::FewerBytesAccepted},
      {"EDQUOT write", EDQUOT, {Op::Writing}, A::FewerBytesAccepted},
      {"EFBIG write", EFBIG, {Op::Writing}, A::FewerBytesAccepted},
      {"ENOSPC open", ENOSPC, {Op::Opening}, A::OtherRefusal},
      {"EFBIG create", EFBIG, {Op::Creating}, A::OtherRefusal},
      {"EROFS create", EROFS, {Op::Creating}, A::WriteProtected},
      {"EROFS open", EROFS, {Op::Opening}, A::WriteProtected},
      {"ENXIO", ENXIO, {Op::OpeningDevice}, A::UnitNotRecognised},
      {"ENODEV", ENODEV, {Op::Opening}, A::UnitNotRecognised},
      {"EIO read", EIO, {Op::Reading}, A::HardwareOther},
      {"EIO write", EIO, {Op::Writing}, A::HardwareOther},
      {"EMFILE", EMFILE, {Op::Opening}, A::OtherRefusal},
      {"ENFILE", ENFILE, {Op::Creating}, A::OtherRefusal},
      {"ELOOP", ELOOP, {Op::Opening}, A::OtherRefusal},
      {"ENAMETOOLONG", ENAMETOOLONG, {Op::Opening, MISSING_DIRECTORY}, A::OtherRefusal},
      {"EPIPE", EPIPE, {Op::Writing}, A::OtherRefusal},
      {"EINVAL", EINVAL, {Op::Writing}, A::OtherRefusal},
      {"ESPIPE", ESPIPE, {Op::Opening}, A::OtherRefusal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyErrno(c.error_number, c.context), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace calshift
