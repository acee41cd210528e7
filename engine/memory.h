// Guarded allocation and release, and the free-heap figure the engine tests before each
// allocation of a table, record, field table, cache or node.
#pragma once

#include <cstdint>

namespace engine {

extern bool UnlimitedHeap;  // FreeHeap reports 0x7FFFFFFF when set

// The free heap in bytes that the engine tests before each allocation. Reports a large
// value (never a figure that makes a healthy machine fail) unless a test lowers it.
int32_t FreeHeap();
// Lowers the figure FreeHeap reports (for tests); a negative value restores the default.
void SetFreeHeapForTest(int64_t bytes);
// True when FreeHeap() >= size.
bool HeapHas(int64_t size);

// Allocates `size` bytes (zeroed) into p; when the allocation fails p is nullptr and the error
// is 203.
void GetMem(void*& p, uint32_t size);
// Releases p and sets it to nullptr; nullptr is error 9 and releases nothing.
void FreeMem(void*& p, uint32_t size);

}  // namespace engine
