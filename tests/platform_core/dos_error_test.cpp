// The translation of operating-system errors into DOS codes, which never gives 0.
#include "platform/core/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

TEST(DosErrorTest, NeverMapsToZero) {
  EXPECT_EQ(DosCodeFromErrno(ENOENT), 2);
  EXPECT_EQ(DosCodeFromErrno(ENOTDIR), 3);
  EXPECT_EQ(DosCodeFromErrno(EMFILE), 4);
  EXPECT_EQ(DosCodeFromErrno(EACCES), 5);
  EXPECT_EQ(DosCodeFromErrno(EROFS), 5);
  EXPECT_EQ(DosCodeFromErrno(ENOSPC), 101);
  for (int e = 0; e < 140; ++e) EXPECT_NE(DosCodeFromErrno(e), 0) << e;
}

}  // namespace
}  // namespace platform
