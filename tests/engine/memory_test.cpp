// Guarded allocation and release, and the free-heap figure that tests can lower.
#include "engine/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/error.h"
#include "engine/utils.h"
#include "tests/support/engine_fixture.h"

namespace {

using MemoryTest = testing_support::EngineTest;

// FreeMem on a null pointer reports error 9 with this message and leaves the pointer null; the
// size argument plays no part here.
TEST_F(MemoryTest, FreeMemOfNilIsError9AndLeavesNil) {
  void* p = nullptr;
  engine::FreeMem(p, 10);
  EXPECT_EQ(engine::ErrorCode, 9);
  EXPECT_EQ(engine::ErrorMsg, "Attempt to free NIL pointer [FreeMem()]");
  EXPECT_EQ(p, nullptr);
}

// GetMem hands back a block of the asked size with every byte zero; FreeMem with the same size
// sets the caller's pointer back to null and leaves ErrorCode at 0.
TEST_F(MemoryTest, GetMemGivesZeroedBlockThatFreeMemReleases) {
  void* p = nullptr;
  engine::GetMem(p, 64);
  ASSERT_NE(p, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << i;
  engine::FreeMem(p, 64);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(engine::ErrorCode, 0);
}

TEST_F(MemoryTest, FreeHeapFigureCanBeLoweredAndUnlimited) {
  // With no test figure set, FreeHeap reports 0x7FFFFFFF, the largest signed 32-bit value.
  EXPECT_EQ(engine::FreeHeap(), 0x7FFFFFFF);
  engine::SetFreeHeapForTest(100);
  EXPECT_EQ(engine::FreeHeap(), 100);
  EXPECT_TRUE(engine::HeapHas(100));
  EXPECT_FALSE(engine::HeapHas(101));
  // UnlimitedHeap overrides a lowered figure such as 100 and reports the maximum again.
  engine::UnlimitedHeap = true;
  EXPECT_EQ(engine::FreeHeap(), 0x7FFFFFFF);
  engine::UnlimitedHeap = false;
  engine::SetFreeHeapForTest(int64_t{1} << 40);  // clamped to the 32-bit figure
  EXPECT_EQ(engine::FreeHeap(), 0x7FFFFFFF);
  engine::SetFreeHeapForTest(5);
  // InitUtils drops the figure of 5 set just before, so FreeHeap is back at the maximum.
  engine::InitUtils();
  EXPECT_EQ(engine::FreeHeap(), 0x7FFFFFFF);
}

}  // namespace
