// The memo file's byte layout written out by hand, for tests that build memo fixtures from the
// layout or check what the engine wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/bytes.h"

namespace testing_support::memo {

inline std::string U32(uint32_t v) {
  std::string s(4, '\0');
  engine::PutU32LE(s.data(), v);
  return s;
}

inline std::string U16(uint16_t v) {
  std::string s(2, '\0');
  engine::PutU16LE(s.data(), v);
  return s;
}

inline uint32_t U32At(const std::string& file, size_t at) {
  return engine::GetU32LE(file.data() + at);
}

// `bytes` padded with bytes 0 to a multiple of `b`.
inline std::string Blocks(std::string bytes, size_t b) {
  bytes.resize((bytes.size() + b - 1) / b * b, '\0');
  return bytes;
}

// A generation-131 header block (next free block, the rest 0).
inline std::string Header131(uint32_t next) { return Blocks(U32(next), 512); }

// A generation-139 header block as the dBASE IV layout has it.
inline std::string Header139(uint32_t next, const std::string& name, uint16_t b) {
  std::string h = U32(next) + U32(0) + name;
  h.resize(18, '\0');
  h += U16(258) + U16(b);
  return Blocks(h, b);
}

// A block-header memo: 0xFFFF, 8, text length + 8, the text.
inline std::string HeaderMemo(const std::string& text) {
  return U16(0xFFFF) + U16(8) + U32(static_cast<uint32_t>(text.size() + 8)) + text;
}

// A paragraph of `n` characters (n > 0) as other programs store it, as one memo line:
// sentences, with no blank at its end.
inline std::string Paragraph(size_t n) {
  std::string text;
  while (text.size() < n) text += "This sentence makes the question longer. ";
  text.resize(n);
  if (text.back() == ' ') text.back() = '.';
  return text;
}

// The free list of a generation-139 memo file (its bytes) as (block, count) pairs, walked from
// the header; a list that loops is cut after as many runs as the file has blocks.
inline std::vector<std::pair<uint32_t, uint32_t>> FreeList(const std::string& file, size_t b) {
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  const uint64_t total = (file.size() + b - 1) / b;
  uint64_t cur = U32At(file, 0);
  while (cur < total && runs.size() <= total && (cur + 1) * b <= file.size()) {
    runs.emplace_back(static_cast<uint32_t>(cur), U32At(file, cur * b + 4));
    cur = U32At(file, cur * b);
  }
  return runs;
}

// The number of blocks the memo at block `ref` of a memo file (its bytes) occupies: a
// block-header memo by its stored length, a plain one through its 0x1A (or the end of the file).
inline uint64_t MemoBlockCount(const std::string& file, size_t b, uint32_t ref) {
  const size_t at = size_t{ref} * b;
  if (at + 8 <= file.size() && file.compare(at, 4, U16(0xFFFF) + U16(8)) == 0) {
    return (uint64_t{U32At(file, at + 4)} + b - 1) / b;
  }
  const size_t end = file.find('\x1A', at);
  const size_t bytes = (end == std::string::npos ? file.size() : end + 1) - at;
  return (bytes + b - 1) / b;
}

// Where memos of different records (`refs`: a name for each record and its memo reference, 0 for
// none) share a block with one another or, with `free_list`, with a run of the free list: one
// line for each block claimed twice; empty when none is.
inline std::string SharedBlocks(const std::string& file, size_t b,
                                const std::map<std::string, int32_t>& refs, bool free_list) {
  std::map<uint64_t, std::string> owner;
  std::string report;
  auto claim = [&](uint64_t first, uint64_t count, const std::string& who) {
    for (uint64_t k = first; k < first + count; ++k) {
      auto [it, fresh] = owner.emplace(k, who);
      if (!fresh) report += "block " + std::to_string(k) + ": " + it->second + " and " + who + "\n";
    }
  };
  for (const auto& [who, ref] : refs) {
    if (ref == 0) continue;
    const uint32_t block = static_cast<uint32_t>(ref < 0 ? -int64_t{ref} : int64_t{ref});
    claim(block, MemoBlockCount(file, b, block), who);
  }
  if (free_list) {
    for (const auto& [block, count] : FreeList(file, b)) {
      claim(block, count, "the free run at " + std::to_string(block));
    }
  }
  return report;
}

}  // namespace testing_support::memo
