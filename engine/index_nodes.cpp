// The index module's node layer: the shared index state (the per-area tables, the descent
// path and the switches), the checks every node read from a file passes, node reads and writes
// (through the descent path's copies and the node cache of slot 1), the scratch node, the
// header (anchor) page and the state's start values. It relies on nothing of the other index
// files; they all rely on it.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/expr.h"
#include "engine/index_common.h"
#include "engine/index_internal.h"
#include "engine/index_nav.h"
#include "engine/utils.h"
#include "engine/work_area.h"
#include "platform/core/dos_error.h"

namespace engine {

std::array<TAreaIndexes, kMaxArea + 1> AreaIndexes;
TDescentPath DescentPath;
int NavSlot = 1;
int KeySlot = 1;
bool IndexFound = false;
bool IndexFlush = false;
bool FindSoftSeek = false;
bool FindPadKey = false;

using namespace index_internal;

namespace {

// ---- Node checks -----------------------------------------------------------------------

bool ValidPage(const TIndexRec& ix, uint32_t page) {
  return page >= 1 && page < ix.Header.NextFree;
}

// A node read from the file: a key count within the keys per page, a leaf whose entries have
// no children or an inner node whose children all lie inside the file.
bool CheckNode(const TIndexRec& ix, uint32_t page, const uint8_t* node) {
  const uint16_t k = Count(node);
  bool ok = k <= ix.Header.KeysPerPage;
  if (ok && !NodeIsLeaf(node)) {
    for (uint32_t i = 0; ok && i < k; ++i)
      ok = ValidPage(ix, EntryChild(NodeEntry(node, ix.Header, i)));
    ok = ok && ValidPage(ix, NodeRightChild(node, ix.Header));
  } else if (ok) {
    for (uint32_t i = 1; ok && i < k; ++i) ok = EntryChild(NodeEntry(node, ix.Header, i)) == 0;
  }
  if (!ok) return Fail(254, NodeMessage(ix, page));
  return true;
}

// ---- The node cache --------------------------------------------------------------------

TAreaIndexes& AreaOf(const TIndexRec& ix) { return AreaIndexes[ix.Area <= kMaxArea ? ix.Area : 0]; }

bool CacheOn(const TIndexRec& ix) {
  const TAreaIndexes& a = AreaOf(ix);
  return ix.Slot == 1 && a.Slots[1].get() == &ix && a.Cache.Active();
}

// ---- Header page -----------------------------------------------------------------------

// Writes page 0 from the record (the header, the expression and the table's record count and
// name, or the out-of-date mark) and flushes it when IndexFlush is set. Returns 0 or the
// system's code; `flushing` tells that the flush failed.
int PutHeaderPage(TIndexRec& ix, bool& flushing) {
  flushing = false;
  std::array<uint8_t, kNdxPageSize> page{};
  const TDbfFileRec* t = CurrentTable();
  TWorkAreaRec* wa = ix.Area >= 1 && ix.Area <= kMaxArea ? WorkAreas[ix.Area].get() : nullptr;
  if (wa != nullptr) t = &wa->Dbf;
  const int32_t count =
      ix.OutOfDate || ix.Changing ? kNdxOutOfDateCount : (t != nullptr ? t->RecCount : 0);
  BuildNdxHeaderPage(ix.Header, ix.Expression, count, t != nullptr ? t->FileName : std::string(),
                     page.data());
  int rc = ix.File.WriteAt(0, page.data(), page.size());
  if (rc == 0 && IndexFlush) {
    rc = ix.File.Flush();
    flushing = rc != 0;
  }
  if (rc == 0) ix.HeaderChanged = false;
  return rc;
}

}  // namespace

// ---- Node reads, the scratch node and the header page inside a change ------------------

namespace index_internal {

std::string NodeMessage(const TIndexRec& ix, uint32_t page) {
  return "Damaged index node (" + std::to_string(page) + ") in DBF Area " +
         std::to_string(ix.Area) + ", Order " + std::to_string(ix.Slot) + " " + ix.FileName +
         " [GetNode]";
}

// Reads a page through the cache of slot 1, or SeekAndRead otherwise, and checks it.
bool LoadNode(TIndexRec& ix, uint32_t page, uint8_t* out) {
  if (!ValidPage(ix, page)) {
    if (page == 0) {
      return Fail(254, "Invalid Node Number (0) in DBF Area " + std::to_string(ix.Area) +
                           ", Order " + std::to_string(ix.Slot) + " " + ix.FileName + "\n" +
                           " [GetNode]");
    }
    return Fail(254, NodeMessage(ix, page));
  }
  if (CacheOn(ix)) {
    TNodeCache& c = AreaOf(ix).Cache;
    for (size_t i = 0; i < c.Table.size(); ++i) {
      if (c.Table[i].Page != page) continue;
      if (i > 0) std::swap(c.Table[i], c.Table[i - 1]);
      std::memcpy(out, c.Table[i > 0 ? i - 1 : 0].Data, kNdxPageSize);
      return true;
    }
    size_t slot = c.Table.size() - 1;
    for (size_t i = 0; i < c.Table.size(); ++i) {
      if (c.Table[i].Page == 0) {
        slot = i;
        break;
      }
    }
    // Pages are written through, so an evicted page never needs writing back.
    c.Table[slot].Page = 0;
    if (!SeekAndRead(ix, page, c.Table[slot].Data)) return false;
    if (!CheckNode(ix, page, c.Table[slot].Data)) return false;
    c.Table[slot].Page = page;
    std::memcpy(out, c.Table[slot].Data, kNdxPageSize);
    return true;
  }
  if (!SeekAndRead(ix, page, out)) return false;
  return CheckNode(ix, page, out);
}

void StandOnScratch(TIndexRec& ix) {
  TAreaIndexes& a = AreaOf(ix);
  EnsureScratchNode(a);
  ix.CurNode = a.Scratch->data();
  ix.CurPage = kScratchPage;
  ix.Pos = 0;
}

// PutHeaderPage inside a change: false after reporting through the plain error state.
bool WriteHeaderPage(TIndexRec& ix) {
  bool flushing = false;
  const int rc = PutHeaderPage(ix, flushing);
  if (rc == 0) return true;
  return Fail(static_cast<uint16_t>(rc),
              flushing ? std::string("Unable to flush file  [WENNDX.FlushFile]")
                       : "Error writing index file:  " + ix.FileName + " [WriteAnchorNode]");
}

// After a write failed in the middle of a change the file may lack the key being inserted or
// hold some keys twice: its header is marked out of date, and stays so until a rebuild. The
// mark is written as far as the file takes it; the failure being reported stays the error.
void MarkOutOfDate(TIndexRec& ix) {
  KeepError keep;
  ix.OutOfDate = true;
  ix.HeaderChanged = true;
  bool flushing = false;
  PutHeaderPage(ix, flushing);
}

}  // namespace index_internal

// ---- Node input and output -------------------------------------------------------------

bool GetNode(uint32_t page, int slot) {
  TIndexRec* ix = CurrentIndex(slot);
  if (ix == nullptr) return Fail(221, "Index not open. [GetNode]");
  if (page == kScratchPage) {
    StandOnScratch(*ix);
    return true;
  }
  if (!LoadNode(*ix, page, ix->NodeBuf.data())) return false;
  ix->CurNode = ix->NodeBuf.data();
  ix->CurPage = page;
  ix->Pos = 0;
  return true;
}

bool SeekAndRead(TIndexRec& ix, uint32_t page, uint8_t* buf) {
  if (DescentPath.Owner == &ix) {
    for (const TPathNode& n : DescentPath.Nodes) {
      if (n.Page != page) continue;
      std::memcpy(buf, n.Data.data(), kNdxPageSize);
      SetNodeKeyCount(buf, NodeKeyCount(buf));
      return true;
    }
  }
  size_t got = 0;
  int rc = ix.File.ReadAt(static_cast<uint64_t>(page) * kNdxPageSize, buf, kNdxPageSize, &got);
  if (rc == 0 && got != kNdxPageSize) rc = platform::kDosReadError;
  if (rc != 0) {
    return Fail(static_cast<uint16_t>(rc),
                "Error reading index file: " + ix.FileName + " [SeekAndRead]");
  }
  SetNodeKeyCount(buf, NodeKeyCount(buf));
  return true;
}

bool SeekAndWrite(TIndexRec& ix, uint32_t page, uint8_t* buf) {
  SetNodeKeyCount(buf, NodeKeyCount(buf));
  if (DescentPath.Owner == &ix) {
    for (TPathNode& n : DescentPath.Nodes) {
      if (n.Page == page && n.Data.data() != buf) std::memcpy(n.Data.data(), buf, kNdxPageSize);
    }
  }
  if (CacheOn(ix)) {
    for (TNodeCache::TEntry& e : AreaOf(ix).Cache.Table) {
      if (e.Page == page && e.Data != buf) std::memcpy(e.Data, buf, kNdxPageSize);
    }
  }
  const int rc = ix.File.WriteAt(static_cast<uint64_t>(page) * kNdxPageSize, buf, kNdxPageSize);
  if (rc != 0) {
    return Fail(static_cast<uint16_t>(rc),
                "Error writing index file: " + ix.FileName + " [SeekAndWrite]");
  }
  return true;
}

bool ReadAnchor(TIndexRec& ix) {
  // The header and, up to the record count, the tail: another program's out-of-date mark is
  // kept from then on, so that no header written here takes it off.
  std::array<uint8_t, kNdxCountOffset + 4> bytes{};
  size_t got = 0;
  int rc = ix.File.ReadAt(0, bytes.data(), bytes.size(), &got);
  if (rc == 0 && got != bytes.size()) rc = platform::kDosReadError;
  if (rc != 0) {
    return Fail(static_cast<uint16_t>(rc),
                "Error reading index file:  " + ix.FileName + "\r [ReadAnchor]");
  }
  TNdxHeader h;
  if (!DecodeNdxHeader(bytes.data(), h)) {
    return Fail(222, "Unable to open index: " + ix.FileName + " [ReadAnchor]");
  }
  // The key layout is fixed when the index opens; only the tree's pages may move. A file
  // without the key-type letter keeps the type chosen at the open.
  if (!ix.CurKey.empty() && h.NoTypeLetter && ix.Header.NoTypeLetter &&
      IsNumericKeyType(h.KeyType) == IsNumericKeyType(ix.Header.KeyType)) {
    h.KeyType = ix.Header.KeyType;
  }
  if (!ix.CurKey.empty() && (h.KeyType != ix.Header.KeyType || h.KeyLen != ix.Header.KeyLen)) {
    return Fail(222, "Unable to open index: " + ix.FileName + " [ReadAnchor]");
  }
  ix.Header = h;
  // While a change of this program holds its own mark (Changing), the mark read back is that.
  if (NdxMarkedOutOfDate(bytes.data()) && !ix.Changing) ix.OutOfDate = true;
  return true;
}

void WriteAnchorNode(TIndexRec& ix) {
  bool flushing = false;
  const int rc = PutHeaderPage(ix, flushing);
  if (rc == 0) return;
  if (flushing) {
    SetErrorAndRaise(static_cast<uint16_t>(rc), "Unable to flush file  [WENNDX.FlushFile]");
  } else {
    SetErrorAndRaise(static_cast<uint16_t>(rc),
                     "Error writing index file:  " + ix.FileName + " [WriteAnchorNode]");
  }
}

namespace {

// The header's next free page set to the file's page count. False when the count cannot be
// one; `same` tells that the header already held it.
bool TakePageCount(TIndexRec& ix, bool& same) {
  same = false;
  uint64_t size = 0;
  if (const int rc = ix.File.Size(&size); rc != 0) {
    return Fail(static_cast<uint16_t>(rc),
                "Error reading index file: " + ix.FileName + " [SeekAndRead]");
  }
  const uint64_t pages = size / kNdxPageSize;
  same = pages == ix.Header.NextFree;
  if (same) return true;
  if (pages > 0xFFFFFFF0u) return Fail(222, "Unable to open index: " + ix.FileName);
  TNdxHeader h = ix.Header;
  h.NextFree = static_cast<uint32_t>(pages);
  if (!CheckNdxHeader(h)) return Fail(222, "Unable to open index: " + ix.FileName);
  ix.Header = h;
  return true;
}

}  // namespace

bool CheckIndexFileSize(TIndexRec& ix) {
  bool same = false;
  if (!TakePageCount(ix, same)) return false;
  // A read-only file keeps the corrected value in memory only.
  if (same || ix.File.IsReadOnly()) return true;
  const AreaScope scope(ix.Area >= 1 && ix.Area <= kMaxArea ? ix.Area : CurrentArea);
  SemaphoreHold lock(true);
  // Another program may have changed the index since its header was read (a split that moved
  // the root, grew the file): the header written is the file's own as it stands under the lock,
  // with the page count measured again.
  if (!ReadAnchor(ix)) return false;
  if (ix.OutOfDate) {
    return Fail(222, "Unable to open index: " + ix.FileName + " (out of date: build it again)");
  }
  if (!TakePageCount(ix, same)) return false;
  if (same) {
    lock.Release();
    return ErrorCode == 0;
  }
  ix.HeaderChanged = true;
  WriteAnchorNode(ix);
  lock.Release();
  return ErrorCode == 0 || !ix.HeaderChanged;
}

void SetNodeCache(TAreaIndexes& area, TIndexRec& ix, uint32_t bytes) {
  area.Cache.Free();
  if (bytes == 0 || SharedAccess || ix.NoCache) return;
  bytes = std::max(bytes, kMinNodeCacheSize) / kNdxPageSize * kNdxPageSize;
  const uint32_t n = bytes / kNdxPageSize;
  const int64_t table = static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(TNodeCache::TEntry));
  if (!HeapHas(table) || FreeHeap() <= static_cast<int64_t>(bytes) + table) return;
  area.Cache.Pages.assign(bytes, 0);
  area.Cache.Table.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    area.Cache.Table[i].Page = 0;
    area.Cache.Table[i].Data = area.Cache.Pages.data() + static_cast<size_t>(i) * kNdxPageSize;
  }
}

void EnsureScratchNode(TAreaIndexes& area) {
  if (area.Scratch) return;
  area.Scratch = std::make_unique<std::array<uint8_t, kNdxPageSize>>();
  area.Scratch->fill(0);
  SetNodeKeyCount(area.Scratch->data(), 1);
  PutU32LE(area.Scratch->data() + 8, kScratchRecNo);
}

void DropIndexPages(TAreaIndexes& area) {
  for (int s = 1; s <= kMaxIndexSlots; ++s) {
    TIndexRec* ix = area.Slots[s].get();
    if (ix == nullptr) continue;
    if (DescentPath.Owner == ix) {
      DescentPath.Reset();
      DescentPath.Owner = nullptr;
    }
    ix->CurNode = nullptr;
    ix->CurPage = 0;
    ix->Pos = 0;
  }
  area.Cache.Clear();
}

// ---- The shared state's start values ---------------------------------------------------

void InitIndexNav() {
  for (TAreaIndexes& a : AreaIndexes) {
    for (int s = 1; s <= kMaxIndexSlots; ++s) {
      if (a.Slots[s] && a.Slots[s]->Expr != nullptr) FreeExpr(a.Slots[s]->Expr);
      a.Slots[s].reset();
      a.Opened[s] = nullptr;
    }
    a.Controlling = 1;
    a.NaturalOrder = false;
    a.Cache.Free();
    a.Scratch.reset();
  }
  DescentPath = TDescentPath{};
  NavSlot = 1;
  KeySlot = 1;
  IndexFound = false;
  IndexFlush = false;
  FindSoftSeek = false;
  FindPadKey = false;
}

}  // namespace engine
