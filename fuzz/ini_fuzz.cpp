// Fuzz target for damaged profile (INI) files, the test definitions and score files a test
// folder brings: every input is written as the file and read whole through every reading call;
// then, with its NUL characters made 0x01, read whole again, changed by one write of a key it
// holds (or of a new one) and read again.
//
// Input: the first byte picks the section and key to write (low nibble: a listed section, or a
// new one when past the list; high nibble: likewise a key of it), the second byte the length of
// the value, which the next bytes give; the rest is the file.
//
// Beyond the sanitizers, the target checks what must hold for any file: every key a section
// lists reads through ReadProfileString with the value ReadProfileSection gives; a write of a
// key with a storable value (at most 255 bytes, under the read limit) succeeds and reads back as
// written; it changes no other key of any section; and a write the layer refuses leaves the
// file's bytes as they were.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/core/profile.h"

namespace {

using platform::ReadProfileSection;
using platform::ReadProfileString;

std::string g_file;  // the profile, in the target's private folder

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "ini_fuzz: %s: [%s]\n", what, detail.c_str());
  std::abort();
}

// The names of a NUL-separated list.
std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t end; (end = list.find('\0', start)) != std::string::npos; start = end + 1)
    names.push_back(list.substr(start, end - start));
  return names;
}

// A section's keys as the lookup sees them: the first of each name (names compare without
// regard to case, so they are keyed as the layer reads them back).
using Snapshot = std::map<std::string, std::map<std::string, std::string>>;

// Every section's keys and values, read through both calls, which must agree.
Snapshot ReadSnapshot() {
  Snapshot all;
  const std::vector<std::string> sections = Names(ReadProfileString(g_file, std::nullopt, {}, ""));
  for (const std::string& section : sections) {
    if (all.count(section) != 0) continue;
    std::map<std::string, std::string>& keys = all[section];
    for (const platform::ProfileEntry& entry : ReadProfileSection(g_file, section)) {
      const std::string value = ReadProfileString(g_file, section, entry.key, "\x01missing");
      if (value != entry.value) Fail("section and key reads differ", section + "/" + entry.key);
      keys.emplace(entry.key, entry.value);
    }
  }
  return all;
}

bool StartsWithMark(const std::string& bytes) {
  return bytes.rfind("\xEF\xBB\xBF", 0) == 0 || bytes.rfind("\xFF\xFE", 0) == 0 ||
         bytes.rfind("\xFE\xFF", 0) == 0;
}

// `bytes` with each NUL character (a zero byte, or a zero code unit after a UTF-16 mark)
// made 0x01.
std::string WithoutNul(std::string bytes) {
  const bool le = bytes.rfind("\xFF\xFE", 0) == 0;
  if (le || bytes.rfind("\xFE\xFF", 0) == 0) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      if (bytes[i] == '\0' && bytes[i + 1] == '\0') bytes[le ? i : i + 1] = '\x01';
    return bytes;
  }
  std::replace(bytes.begin(), bytes.end(), '\0', '\x01');
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  g_file = fuzz_files::PrivateDir("ini_fuzz") + "t.ini";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t pick = data[0];
  const size_t value_size = std::min<size_t>(data[1], size - 2);
  std::string value(reinterpret_cast<const char*>(data) + 2, value_size);
  const std::string raw(reinterpret_cast<const char*>(data) + 2 + value_size,
                        size - 2 - value_size);
  fuzz_files::WriteAll(g_file, raw);
  ReadSnapshot();

  // The lists of names end each name with a NUL, so a name holding one cannot be listed as
  // itself: the checks run on the file with its NUL characters made 0x01.
  const std::string file = WithoutNul(raw);
  fuzz_files::WriteAll(g_file, file);
  const Snapshot before = ReadSnapshot();

  // A value the layer can store: no line end or NUL; plain ASCII in a file with a byte-order
  // mark, whose encoding may lack the code page's upper letters.
  const bool marked = StartsWithMark(file);
  for (char& c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n' || c == '\0' || (marked && (u < 0x20 || u > 0x7E))) c = 'x';
  }

  // A new section or key is named "_" and digits, which no letter case can make another.
  std::vector<std::string> sections;
  for (const auto& [name, keys] : before) sections.push_back(name);
  const size_t s = pick & 0x0F;
  const std::string section = s < sections.size() ? sections[s] : "_" + std::to_string(s);
  std::vector<std::string> keys;
  if (s < sections.size())
    for (const auto& [name, v] : before.at(section)) keys.push_back(name);
  const size_t k = pick >> 4;
  const std::string key = k < keys.size() ? keys[k] : "_" + std::to_string(k);

  int dos = 0;
  if (!platform::WriteProfileString(g_file, section, key, value, &dos)) {
    // Refused: only for a name the layer cannot store, and the file is as it was.
    if (dos != platform::kDosInvalidParameter) Fail("write failed", section + "/" + key);
    if (fuzz_files::ReadAll(g_file) != file) Fail("refused write changed the file", key);
    return 0;
  }

  Snapshot after = ReadSnapshot();
  const std::string read = ReadProfileString(g_file, section, key, "\x01missing");
  if (read != value)
    Fail("written value reads back otherwise", section + "/" + key + "=" + read);
  // Every other key reads as before.
  Snapshot expected_all = before;
  expected_all[section][key] = value;
  if (after.count(section) != 0) after[section][key] = value;  // checked above
  if (after != expected_all) Fail("the write changed other keys", section + "/" + key);
  return 0;
}
