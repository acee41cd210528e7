// Guarded allocation and release, and the free-heap figure that the engine tests before each
// allocation of a table, record, field table, cache or node.
#include "engine/memory.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/error.h"

namespace engine {

bool UnlimitedHeap = false;

namespace {

constexpr int32_t kHeapMax = 0x7FFFFFFF;
int64_t g_heap_override = -1;  // < 0: no test figure

}  // namespace

int32_t FreeHeap() {
  if (UnlimitedHeap || g_heap_override < 0) return kHeapMax;
  return static_cast<int32_t>(std::min<int64_t>(g_heap_override, kHeapMax));
}

void SetFreeHeapForTest(int64_t bytes) { g_heap_override = bytes < 0 ? -1 : bytes; }

bool HeapHas(int64_t size) { return FreeHeap() >= size; }

void GetMem(void*& p, uint32_t size) {
  // calloc of 0 bytes may return nullptr; one byte keeps "allocated" distinct from none.
  p = std::calloc(size == 0 ? 1 : size, 1);
  if (!p) SetError(203, "Cannot allocate " + std::to_string(size) + " bytes [GetMem()]");
}

void FreeMem(void*& p, uint32_t /*size*/) {
  if (!p) {
    SetError(9, "Attempt to free NIL pointer [FreeMem()]");
    return;
  }
  std::free(p);
  p = nullptr;
}

}  // namespace engine
