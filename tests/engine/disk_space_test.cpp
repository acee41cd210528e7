// Free disk space of the current folder's file system and of the one that holds a path.
#include "engine/disk_space.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

namespace {

using DiskSpaceTest = testing_support::EngineTest;

TEST_F(DiskSpaceTest, DiskFree) {
  EXPECT_GE(engine::DiskFreeKB(0), 0);
  EXPECT_EQ(engine::DiskFreeKB(3), -1);
  EXPECT_EQ(engine::DiskFreeKB(27), -1);
  EXPECT_GE(engine::DiskFreeKBOf(dir_.path()), 0);
  EXPECT_GE(engine::DiskFreeKBOf(dir_ / "not_yet.$$$"), 0);
  EXPECT_EQ(engine::DiskFreeKBOf("/nonexistent-folder/x/y.dbt"), -1);
}

}  // namespace
