// The table file's byte layout (dBASE III form) written out by hand, for tests that build
// tables from the layout rather than through the engine's own CreateDBF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support::dbf {

struct FieldSpec {
  std::string name;
  char type;
  uint8_t len;
  uint8_t dec;
};

inline std::string U16(unsigned v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// A descriptor: name NUL-padded to 11 bytes, type, 4 zeros, length, decimals, 14 zeros.
inline std::string Descriptor(const FieldSpec& f) {
  std::string d = f.name;
  d.resize(11, '\0');
  d += f.type;
  d += std::string(4, '\0');
  d += static_cast<char>(f.len);
  d += static_cast<char>(f.dec);
  d += std::string(14, '\0');
  return d;
}

// The header, descriptors and terminator of a table dated 2026-03-07 holding `count` records
// of the fields' lengths.
inline std::string Header(uint8_t version, const std::vector<FieldSpec>& fields, uint32_t count) {
  unsigned rec_len = 1;
  for (const FieldSpec& f : fields) rec_len += f.len;
  std::string s;
  s += static_cast<char>(version);
  s += "\x7E\x03\x07";
  s += U32(count);
  s += U16(static_cast<unsigned>(32 + 32 * fields.size() + 1));
  s += U16(rec_len);
  s += std::string(20, '\0');
  for (const FieldSpec& f : fields) s += Descriptor(f);
  s += '\x0D';
  return s;
}

// A whole table file: the header, the records (each its file form, deletion flag first) and
// the end-of-file byte.
inline std::string Table(uint8_t version, const std::vector<FieldSpec>& fields,
                         const std::vector<std::string>& records) {
  std::string s = Header(version, fields, static_cast<uint32_t>(records.size()));
  for (const std::string& r : records) s += r;
  return s + '\x1A';
}

}  // namespace testing_support::dbf
