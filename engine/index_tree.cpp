// The index module's B-tree: the descent path (descending for a key or to an edge, stepping
// to the next or the previous entry, standing on a key and record) and the changes of the tree
// (inserting a key with page splits, deleting one with the removal of emptied pages). It
// relies on the node layer (index_nodes.cpp) for every page it reads or writes, and on the key
// maintenance (MakeRecordKey) where an insert into the controlling index stands it on the
// current record again.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/index_internal.h"
#include "engine/index_nav.h"
#include "engine/utils.h"

namespace engine {

using namespace index_internal;

// ---- Searching inside a node and the descent path --------------------------------------

namespace {

// Deeper than any tree a file of 2^32 pages can hold (at least 4 keys per page); a deeper
// descent means the file's pages form a cycle.
constexpr size_t kMaxDepth = 32;

bool IsLeaf(const uint8_t* node) { return NodeIsLeaf(node); }

// Child i (0..count) of an inner node: entry i's child, or the right-most child at count.
uint32_t ChildAt(const TIndexRec& ix, const uint8_t* node, int i) {
  return i < Count(node) ? EntryChild(NodeEntry(node, ix.Header, static_cast<uint32_t>(i)))
                         : NodeRightChild(node, ix.Header);
}
void SetChildAt(const TIndexRec& ix, uint8_t* node, int i, uint32_t child) {
  if (i < Count(node)) {
    PutU32LE(NodeEntry(node, ix.Header, static_cast<uint32_t>(i)), child);
  } else {
    SetNodeRightChild(node, ix.Header, child);
  }
}

// The first entry whose key is at least `key` over `len` bytes (equal keys: the first).
int SearchNode(const TIndexRec& ix, const uint8_t* node, const uint8_t* key, uint16_t len) {
  int lo = 0, hi = Count(node);
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (ix.Compare(EntryKey(NodeEntry(node, ix.Header, static_cast<uint32_t>(mid))), key, len) <
        0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

bool PushPath(TPathNode&& n) {
  if (DescentPath.Nodes.size() >= kMaxDepth) return false;
  if (DescentPath.Nodes.size() % TDescentPath::kBlockNodes == 0 &&
      !HeapHas(static_cast<int64_t>(sizeof(TPathNode)) * TDescentPath::kBlockNodes)) {
    SetError(217, " [add_path (InternalIndexFunction)]");
    return false;
  }
  DescentPath.Nodes.push_back(std::move(n));
  return true;
}

bool TooDeep(const TIndexRec& ix) {
  return Fail(254, "Index tree too deep in " + ix.FileName + " [GetNode]");
}

// Copies the path's leaf into the record's current node.
void TakeLeaf(TIndexRec& ix) {
  const TPathNode& leaf = DescentPath.Nodes.back();
  ix.NodeBuf = leaf.Data;
  ix.CurNode = ix.NodeBuf.data();
  ix.CurPage = leaf.Page;
  ix.Pos = leaf.Pos;
}

const uint8_t* PathEntry(const TIndexRec& ix) {
  const TPathNode& leaf = DescentPath.Nodes.back();
  return NodeEntry(leaf.Data.data(), ix.Header, static_cast<uint32_t>(leaf.Pos));
}

}  // namespace

namespace index_internal {

// Descends from `page` along the first (left) or the last (right) children to a leaf,
// pushing each node; the leaf stands on its first or last entry.
bool DescendEdge(TIndexRec& ix, uint32_t page, bool left) {
  for (;;) {
    if (DescentPath.Nodes.size() >= kMaxDepth) return TooDeep(ix);
    TPathNode n;
    n.Page = page;
    if (!LoadNode(ix, page, n.Data.data())) return false;
    const int k = Count(n.Data.data());
    const bool leaf = IsLeaf(n.Data.data());
    n.Pos = left ? 0 : (leaf ? std::max(k - 1, 0) : k);
    if (!leaf) page = ChildAt(ix, n.Data.data(), n.Pos);
    if (!PushPath(std::move(n))) return DescentPath.Nodes.size() >= kMaxDepth ? TooDeep(ix) : false;
    if (leaf) return true;
  }
}

// Descends from the root for `key` (compared over `len` bytes): each inner node follows the
// child of its first entry not below the key; the leaf stands on the first entry not below
// it (its key count when every key is less).
bool DescendKey(TIndexRec& ix, const uint8_t* key, uint16_t len) {
  DescentPath.Reset();
  DescentPath.Owner = &ix;
  uint32_t page = ix.Header.Root;
  for (;;) {
    if (DescentPath.Nodes.size() >= kMaxDepth) return TooDeep(ix);
    TPathNode n;
    n.Page = page;
    if (!LoadNode(ix, page, n.Data.data())) return false;
    n.Pos = SearchNode(ix, n.Data.data(), key, len);
    const bool leaf = IsLeaf(n.Data.data());
    if (!leaf) page = ChildAt(ix, n.Data.data(), n.Pos);
    if (!PushPath(std::move(n))) return DescentPath.Nodes.size() >= kMaxDepth ? TooDeep(ix) : false;
    if (leaf) return true;
  }
}

// Moves the path to the next entry in key order. `moved` is false when the path stands on
// the last entry (the path is then unchanged). Empty leaves on the way are passed over.
bool StepNext(TIndexRec& ix, bool& moved) {
  moved = false;
  for (int guard = 0; guard < 1 << 20; ++guard) {
    TPathNode& leaf = DescentPath.Nodes.back();
    if (leaf.Pos + 1 < Count(leaf.Data.data())) {
      ++leaf.Pos;
      moved = true;
      return true;
    }
    size_t d = DescentPath.Nodes.size() - 1;
    while (d > 0 && DescentPath.Nodes[d - 1].Pos >= Count(DescentPath.Nodes[d - 1].Data.data()))
      --d;
    if (d == 0) return true;
    DescentPath.Nodes.resize(d);
    TPathNode& parent = DescentPath.Nodes.back();
    ++parent.Pos;
    if (!DescendEdge(ix, ChildAt(ix, parent.Data.data(), parent.Pos), true)) return false;
    if (AtValidEntry()) {
      moved = true;
      return true;
    }
  }
  return Fail(254, "Index walk does not end in " + ix.FileName + " [GetNode]");
}

bool StepPrior(TIndexRec& ix, bool& moved) {
  moved = false;
  for (int guard = 0; guard < 1 << 20; ++guard) {
    TPathNode& leaf = DescentPath.Nodes.back();
    if (leaf.Pos > 0 && Count(leaf.Data.data()) > 0) {
      leaf.Pos = std::min<int>(leaf.Pos, Count(leaf.Data.data())) - 1;
      moved = true;
      return true;
    }
    size_t d = DescentPath.Nodes.size() - 1;
    while (d > 0 && DescentPath.Nodes[d - 1].Pos == 0) --d;
    if (d == 0) return true;
    DescentPath.Nodes.resize(d);
    TPathNode& parent = DescentPath.Nodes.back();
    --parent.Pos;
    if (!DescendEdge(ix, ChildAt(ix, parent.Data.data(), parent.Pos), false)) return false;
    if (AtValidEntry()) {
      moved = true;
      return true;
    }
  }
  return Fail(254, "Index walk does not end in " + ix.FileName + " [GetNode]");
}

// The path's entry becomes the record's current entry and key.
uint32_t TakeEntry(TIndexRec& ix) {
  TakeLeaf(ix);
  const uint8_t* e = PathEntry(ix);
  std::memcpy(ix.CurKey.data(), EntryKey(e), ix.Header.KeyLen);
  ix.CurKey[ix.Header.KeyLen] = 0;
  return EntryRecNo(e);
}

// After a search descent: a leaf position past its last key steps on to the next entry in
// key order; false in `found_entry` when the index has none (end of index).
bool SettleAfterSearch(TIndexRec& ix, bool& found_entry) {
  found_entry = true;
  if (AtValidEntry()) return true;
  TPathNode& leaf = DescentPath.Nodes.back();
  if (Count(leaf.Data.data()) == 0 && DescentPath.Nodes.size() == 1) {
    found_entry = false;
    return true;
  }
  leaf.Pos = std::max<int>(Count(leaf.Data.data()) - 1, 0);
  bool moved = false;
  if (!StepNext(ix, moved)) return false;
  found_entry = moved;
  return true;
}

// Stands `ix` on the entry of `key` for record `rec` (or on the first entry not below the key
// when the record's entry is missing). Result: 1 on the record's entry, 0 when the key is
// present but not for the record, -1 when the key is missing, -2 after a reported failure. A
// unique index stands on its entry of the key whatever its record.
int Position(TIndexRec& ix, const uint8_t* key, uint32_t rec) {
  if (!DescendKey(ix, key, ix.Header.KeyLen)) return -2;
  bool entry = false;
  if (!SettleAfterSearch(ix, entry)) return -2;
  if (!entry) {
    StandOnScratch(ix);
    ix.AtEnd = true;
    return -1;
  }
  if (!KeysEqual(ix, EntryKey(PathEntry(ix)), key, ix.Header.KeyLen)) {
    TakeEntry(ix);
    return -1;
  }
  if (ix.Header.Unique) {
    TakeEntry(ix);
    return 1;
  }
  // Remember the first equal entry, then walk to the record's own entry.
  const std::vector<TPathNode> first = DescentPath.Nodes;
  for (;;) {
    if (EntryRecNo(PathEntry(ix)) == rec) {
      TakeEntry(ix);
      return 1;
    }
    bool moved = false;
    if (!StepNext(ix, moved)) return -2;
    if (!moved || !KeysEqual(ix, EntryKey(PathEntry(ix)), key, ix.Header.KeyLen)) break;
  }
  DescentPath.Nodes = first;
  TakeEntry(ix);
  return 0;
}

}  // namespace index_internal

// ---- Insertion -------------------------------------------------------------------------

namespace {

struct EntryBytes {
  std::array<uint8_t, 8 + kNdxMaxKeyLen> b{};
};

EntryBytes MakeEntry(const TIndexRec& ix, uint32_t child, uint32_t rec, const uint8_t* key) {
  EntryBytes e;
  PutU32LE(e.b.data(), child);
  PutU32LE(e.b.data() + 4, rec);
  std::memcpy(e.b.data() + 8, key, ix.Header.KeyLen);
  return e;
}

bool NewPage(TIndexRec& ix, uint32_t& page) {
  if (ix.Header.NextFree >= 0x7FFFFFFFu)
    return Fail(254, "Index file full: " + ix.FileName + " [AppendIndex]");
  if (!HeapHas(4 * kNdxPageSize)) return Fail(217, " [AppendIndex]");
  page = ix.Header.NextFree++;
  ix.HeaderChanged = true;
  return true;
}

// Inserts entry `e` at position `p` of the path's node at `level`, splitting it when full.
bool InsertAt(TIndexRec& ix, size_t level, const EntryBytes& e, int p) {
  const TNdxHeader& h = ix.Header;
  const uint16_t es = h.EntrySize;
  TPathNode& n = DescentPath.Nodes[level];
  uint8_t* node = n.Data.data();
  const bool leaf = level + 1 == DescentPath.Nodes.size();
  const int k = Count(node);
  const uint32_t right = leaf ? 0 : NodeRightChild(node, h);
  if (k < h.KeysPerPage) {
    std::memmove(NodeEntry(node, h, p + 1u), NodeEntry(node, h, p),
                 static_cast<size_t>(k - p) * es);
    std::memset(NodeEntry(node, h, p), 0, es);
    std::memcpy(NodeEntry(node, h, p), e.b.data(), 8u + h.KeyLen);
    SetNodeKeyCount(node, static_cast<uint16_t>(k + 1));
    if (!leaf) SetNodeRightChild(node, h, right);
    return SeekAndWrite(ix, n.Page, node);
  }
  // Split: the k + 1 entries in order, the upper half to a new page.
  std::vector<EntryBytes> all(static_cast<size_t>(k) + 1);
  for (int i = 0, j = 0; i <= k; ++i) {
    if (i == p) {
      all[i] = e;
    } else {
      std::memcpy(all[i].b.data(), NodeEntry(node, h, static_cast<uint32_t>(j++)), 8u + h.KeyLen);
    }
  }
  const int lower = k - k / 2;
  const int left_count = lower + (p < lower ? 1 : 0);
  uint32_t new_page = 0;
  if (!NewPage(ix, new_page)) return false;
  std::array<uint8_t, kNdxPageSize> left{}, upper{};
  for (int i = left_count; i <= k; ++i) {
    std::memcpy(NodeEntry(upper.data(), h, static_cast<uint32_t>(i - left_count)), all[i].b.data(),
                8u + h.KeyLen);
  }
  SetNodeKeyCount(upper.data(), static_cast<uint16_t>(k + 1 - left_count));
  if (!leaf) SetNodeRightChild(upper.data(), h, right);
  int kept = left_count;
  EntryBytes sep = all[left_count - 1];
  if (!leaf) {
    // The lower inner page gives up its last entry: its child becomes the right-most child.
    --kept;
  }
  for (int i = 0; i < kept; ++i) {
    std::memcpy(NodeEntry(left.data(), h, static_cast<uint32_t>(i)), all[i].b.data(),
                8u + h.KeyLen);
  }
  SetNodeKeyCount(left.data(), static_cast<uint16_t>(kept));
  if (!leaf) SetNodeRightChild(left.data(), h, GetU32LE(sep.b.data()));
  // The writes go so that a failure at any of them leaves a tree that reaches every key it
  // held: first the new page (nothing refers to it yet), then the parent or the new root
  // (from then on both pages are reached, the old one still whole), the old page's lower
  // half last.
  const uint32_t old_page = n.Page;
  if (!SeekAndWrite(ix, new_page, upper.data())) return false;
  // The separator: the greatest key under the lower page, pointing at it; inner entries
  // carry no record number.
  PutU32LE(sep.b.data(), old_page);
  PutU32LE(sep.b.data() + 4, 0);
  if (level == 0) {
    uint32_t root = 0;
    if (!NewPage(ix, root)) return false;
    std::array<uint8_t, kNdxPageSize> r{};
    std::memcpy(NodeEntry(r.data(), h, 0), sep.b.data(), 8u + h.KeyLen);
    SetNodeKeyCount(r.data(), 1);
    SetNodeRightChild(r.data(), h, new_page);
    if (!SeekAndWrite(ix, root, r.data())) return false;
    // The header names the new root before the old root loses its upper half.
    const uint32_t old_root = ix.Header.Root;
    ix.Header.Root = root;
    if (!WriteHeaderPage(ix)) {
      ix.Header.Root = old_root;
      return false;
    }
  } else {
    TPathNode& parent = DescentPath.Nodes[level - 1];
    SetChildAt(ix, parent.Data.data(), parent.Pos, new_page);
    if (!InsertAt(ix, level - 1, sep, parent.Pos)) return false;
  }
  TPathNode& old = DescentPath.Nodes[level];
  old.Data = left;
  return SeekAndWrite(ix, old_page, old.Data.data());
}

// ---- Deletion --------------------------------------------------------------------------

// The greatest entry under `page`.
bool GreatestUnder(TIndexRec& ix, uint32_t page, EntryBytes& out) {
  std::array<uint8_t, kNdxPageSize> node{};
  for (size_t depth = 0; depth < kMaxDepth; ++depth) {
    if (!LoadNode(ix, page, node.data())) return false;
    const int k = Count(node.data());
    if (!IsLeaf(node.data())) {
      page = NodeRightChild(node.data(), ix.Header);
      continue;
    }
    if (k == 0) return Fail(254, NodeMessage(ix, page));
    std::memcpy(out.b.data(), NodeEntry(node.data(), ix.Header, k - 1u), 8u + ix.Header.KeyLen);
    return true;
  }
  return TooDeep(ix);
}

// The greatest key under the path's node at `level` changed: the first ancestor that holds
// it as a separator takes the new one.
bool UpdateSeparator(TIndexRec& ix, size_t level, uint32_t page) {
  EntryBytes top;
  if (!GreatestUnder(ix, page, top)) return false;
  for (size_t l = level; l > 0; --l) {
    TPathNode& parent = DescentPath.Nodes[l - 1];
    if (parent.Pos < Count(parent.Data.data())) {
      uint8_t* entry = NodeEntry(parent.Data.data(), ix.Header, static_cast<uint32_t>(parent.Pos));
      PutU32LE(entry + 4, 0);
      std::memcpy(EntryKey(entry), top.b.data() + 8, ix.Header.KeyLen);
      return SeekAndWrite(ix, parent.Page, parent.Data.data());
    }
  }
  return true;
}

// The index has no key left: page 1 becomes an empty leaf, root 1, next free 2.
bool ResetEmpty(TIndexRec& ix) {
  std::array<uint8_t, kNdxPageSize> empty{};
  ix.Header.Root = 1;
  ix.Header.NextFree = 2;
  ix.HeaderChanged = true;
  return SeekAndWrite(ix, 1, empty.data());
}

// Removes child `pos` of the path's inner node at `level`. A node whose only child goes is
// removed from its parent in turn; a node left with one child keeps it as its right-most
// child, so every leaf stays at one depth. Only the root gives way to its single child (every
// leaf then moves up one level).
bool RemoveChild(TIndexRec& ix, size_t level, int pos) {
  const TNdxHeader& h = ix.Header;
  TPathNode& n = DescentPath.Nodes[level];
  uint8_t* node = n.Data.data();
  const int k = Count(node);
  if (k == 0) {
    if (level == 0) return ResetEmpty(ix);
    return RemoveChild(ix, level - 1, DescentPath.Nodes[level - 1].Pos);
  }
  bool greatest_changed = false;
  uint32_t right = NodeRightChild(node, h);
  if (pos < k) {
    std::memmove(NodeEntry(node, h, pos), NodeEntry(node, h, pos + 1u),
                 static_cast<size_t>(k - pos - 1) * h.EntrySize);
  } else {
    right = EntryChild(NodeEntry(node, h, k - 1u));
    greatest_changed = true;
  }
  std::memset(NodeEntry(node, h, k - 1u), 0, h.EntrySize + 4u);
  SetNodeKeyCount(node, static_cast<uint16_t>(k - 1));
  SetNodeRightChild(node, h, right);
  if (k - 1 == 0 && level == 0) {
    ix.Header.Root = right;
    ix.HeaderChanged = true;
    return true;
  }
  if (!SeekAndWrite(ix, n.Page, node)) return false;
  return !greatest_changed || UpdateSeparator(ix, level, n.Page);
}

// ---- After an insert -------------------------------------------------------------------

void SyncSlot1AfterChange(TIndexRec& ix) {
  // Slot 1 stands on the current record's entry again; a record without one is left at the
  // first greater key (the caller reports its own failure).
  TDbfFileRec* t = CurrentTable();
  if (t == nullptr || t->RecNo < 1 || t->RecNo > t->RecCount) return;
  std::vector<uint8_t> key(ix.Header.KeyLen);
  {
    KeepError keep;
    if (!MakeRecordKey(ix, key.data(), "")) return;
    if (Position(ix, key.data(), static_cast<uint32_t>(t->RecNo)) >= 0) SetFlags(ix, false, false);
  }
}

}  // namespace

// ---- Inserting and deleting keys -------------------------------------------------------

int AppendIndex(const uint8_t* key, int slot) {
  TIndexRec* ix = CurrentIndex(slot);
  TDbfFileRec* t = CurrentTable();
  if (ix == nullptr || t == nullptr) return Fail(221, "Index not open. [AppendIndex]") ? 0 : -1;
  if (!DescendKey(*ix, key, ix->Header.KeyLen)) return -1;
  TPathNode& leaf = DescentPath.Nodes.back();
  if (ix->Header.Unique && leaf.Pos < Count(leaf.Data.data()) &&
      KeysEqual(*ix, EntryKey(PathEntry(*ix)), key, ix->Header.KeyLen)) {
    return 0;
  }
  const EntryBytes e = MakeEntry(*ix, 0, static_cast<uint32_t>(t->RecNo), key);
  const bool ok = InsertAt(*ix, DescentPath.Nodes.size() - 1, e, leaf.Pos);
  // The pages changed under the path: nobody walks it again.
  DescentPath.Reset();
  DescentPath.Owner = nullptr;
  ix->CurNode = nullptr;
  if (!ok) {
    // The pages taken stay taken: a parent written before the failure may refer to them.
    MarkOutOfDate(*ix);
    return -1;
  }
  ix->HeaderChanged = true;
  if (!WriteHeaderPage(*ix)) {
    // The pages hold the key, the header on the disk does not know them (a split's new root,
    // the record count): the index is marked.
    MarkOutOfDate(*ix);
    return -1;
  }
  if (slot == NavSlot) SyncSlot1AfterChange(*ix);
  return 1;
}

int DeleteIndexKey(const uint8_t* key, int slot) {
  TIndexRec* ix = CurrentIndex(slot);
  TDbfFileRec* t = CurrentTable();
  if (ix == nullptr || t == nullptr) return -1;
  const int r = Position(*ix, key, static_cast<uint32_t>(t->RecNo));
  if (r == -2) return -2;
  if (r != 1 || OnScratch(*ix) || EntryRecNo(PathEntry(*ix)) != static_cast<uint32_t>(t->RecNo)) {
    return -1;
  }
  const TNdxHeader& h = ix->Header;
  const size_t level = DescentPath.Nodes.size() - 1;
  TPathNode& leaf = DescentPath.Nodes[level];
  uint8_t* node = leaf.Data.data();
  const int k = Count(node);
  const int pos = leaf.Pos;
  std::memmove(NodeEntry(node, h, pos), NodeEntry(node, h, pos + 1u),
               static_cast<size_t>(k - pos - 1) * h.EntrySize);
  std::memset(NodeEntry(node, h, k - 1u), 0, h.EntrySize);
  SetNodeKeyCount(node, static_cast<uint16_t>(k - 1));
  bool ok = true;
  if (k - 1 == 0) {
    ok = level == 0 ? ResetEmpty(*ix)
                    : RemoveChild(*ix, level - 1, DescentPath.Nodes[level - 1].Pos);
  } else {
    ok = SeekAndWrite(*ix, leaf.Page, node) &&
         (pos < k - 1 || UpdateSeparator(*ix, level, leaf.Page));
  }
  DescentPath.Reset();
  DescentPath.Owner = nullptr;
  ix->CurNode = nullptr;
  if (!ok) {
    MarkOutOfDate(*ix);
    return -2;
  }
  if (ix->HeaderChanged && !WriteHeaderPage(*ix)) {
    MarkOutOfDate(*ix);
    return -2;
  }
  return 0;
}

}  // namespace engine
