// Conversion between the OEM code page the engine stores and compares its texts in and the ANSI
// code page of the class layer and the error box (437 and 1252, or 866 and 1251 for a Russian
// user), with best-fit substitutes for characters the target page lacks.
#include "engine/oem_ansi.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/code_pages.h"

namespace engine {

namespace {

// Best-fit substitutes for characters that the target page lacks: each entry names a
// character to try instead (often its ASCII look-alike or base letter). Substitutes are
// followed until one exists in the target page or is ASCII.
struct BestFit {
  uint16_t from;
  uint16_t to;
};

constexpr BestFit kBestFit[] = {
    // Latin-1 signs and letters
    {0x00A0, ' '},
    {0x00A1, '!'},
    {0x00A2, 'c'},
    {0x00A3, 'L'},
    {0x00A5, 'Y'},
    {0x00A6, '|'},
    {0x00A8, '"'},
    {0x00A9, 'c'},
    {0x00AA, 'a'},
    {0x00AB, '<'},
    {0x00AC, '-'},
    {0x00AD, '-'},
    {0x00AE, 'r'},
    {0x00AF, '-'},
    {0x00B0, 'o'},
    {0x00B1, '+'},
    {0x00B2, '2'},
    {0x00B3, '3'},
    {0x00B4, '\''},
    {0x00B5, 'u'},
    {0x00B7, '.'},
    {0x00B8, ','},
    {0x00B9, '1'},
    {0x00BA, 'o'},
    {0x00BB, '>'},
    {0x00BF, '?'},
    {0x00C0, 'A'},
    {0x00C1, 'A'},
    {0x00C2, 'A'},
    {0x00C3, 'A'},
    {0x00C4, 'A'},
    {0x00C5, 'A'},
    {0x00C6, 'A'},
    {0x00C7, 'C'},
    {0x00C8, 'E'},
    {0x00C9, 'E'},
    {0x00CA, 'E'},
    {0x00CB, 'E'},
    {0x00CC, 'I'},
    {0x00CD, 'I'},
    {0x00CE, 'I'},
    {0x00CF, 'I'},
    {0x00D0, 'D'},
    {0x00D1, 'N'},
    {0x00D2, 'O'},
    {0x00D3, 'O'},
    {0x00D4, 'O'},
    {0x00D5, 'O'},
    {0x00D6, 'O'},
    {0x00D7, 'x'},
    {0x00D8, 'O'},
    {0x00D9, 'U'},
    {0x00DA, 'U'},
    {0x00DB, 'U'},
    {0x00DC, 'U'},
    {0x00DD, 'Y'},
    {0x00E0, 'a'},
    {0x00E1, 'a'},
    {0x00E2, 'a'},
    {0x00E3, 'a'},
    {0x00E4, 'a'},
    {0x00E5, 'a'},
    {0x00E6, 'a'},
    {0x00E7, 'c'},
    {0x00E8, 'e'},
    {0x00E9, 'e'},
    {0x00EA, 'e'},
    {0x00EB, 'e'},
    {0x00EC, 'i'},
    {0x00ED, 'i'},
    {0x00EE, 'i'},
    {0x00EF, 'i'},
    {0x00F0, 'd'},
    {0x00F1, 'n'},
    {0x00F2, 'o'},
    {0x00F3, 'o'},
    {0x00F4, 'o'},
    {0x00F5, 'o'},
    {0x00F6, 'o'},
    {0x00F7, '/'},
    {0x00F8, 'o'},
    {0x00F9, 'u'},
    {0x00FA, 'u'},
    {0x00FB, 'u'},
    {0x00FC, 'u'},
    {0x00FD, 'y'},
    {0x00FF, 'y'},
    // Latin Extended
    {0x0152, 'O'},
    {0x0153, 'o'},
    {0x0160, 'S'},
    {0x0161, 's'},
    {0x0178, 'Y'},
    {0x017D, 'Z'},
    {0x017E, 'z'},
    {0x0192, 'f'},
    {0x02C6, '^'},
    {0x02DC, '~'},
    // Greek letters of code page 437
    {0x0393, 'G'},
    {0x0398, 'T'},
    {0x03A3, 'S'},
    {0x03A6, 'F'},
    {0x03A9, 'O'},
    {0x03B1, 'a'},
    {0x03B4, 'd'},
    {0x03B5, 'e'},
    {0x03C0, 'p'},
    {0x03C3, 's'},
    {0x03C4, 't'},
    {0x03C6, 'f'},
    // Cyrillic letters that code page 866 lacks
    {0x0403, 0x0413},
    {0x0405, 'S'},
    {0x0406, 'I'},
    {0x0408, 'J'},
    {0x040C, 0x041A},
    {0x0453, 0x0433},
    {0x0455, 's'},
    {0x0456, 'i'},
    {0x0458, 'j'},
    {0x045C, 0x043A},
    {0x0490, 0x0413},
    {0x0491, 0x0433},
    // Punctuation and symbols
    {0x2013, '-'},
    {0x2014, '-'},
    {0x2018, '\''},
    {0x2019, '\''},
    {0x201A, ','},
    {0x201C, '"'},
    {0x201D, '"'},
    {0x201E, '"'},
    {0x2020, '+'},
    {0x2021, '+'},
    {0x2022, 0x2219},
    {0x2026, '.'},
    {0x2030, '%'},
    {0x2039, '<'},
    {0x203A, '>'},
    {0x207F, 'n'},
    {0x20A7, 'P'},
    {0x20AC, 'E'},
    {0x2116, 'N'},
    {0x2122, 'T'},
    {0x2219, 0x00B7},
    {0x221A, 'v'},
    {0x221E, '8'},
    {0x2229, 'n'},
    {0x2248, '~'},
    {0x2261, '='},
    {0x2264, '<'},
    {0x2265, '>'},
    {0x2310, 0x00AC},
    {0x25A0, '#'},
};

uint16_t Substitute(uint16_t cp) {
  if (cp >= 0x2500 && cp <= 0x257F) {
    // Box drawing: straight lines become "-" and "|", corners, tees and crosses "+".
    switch (cp) {
      case 0x2500:
      case 0x2501:
      case 0x2504:
      case 0x2505:
      case 0x2508:
      case 0x2509:
      case 0x254C:
      case 0x254D:
      case 0x2550:
        return '-';
      case 0x2502:
      case 0x2503:
      case 0x2506:
      case 0x2507:
      case 0x250A:
      case 0x250B:
      case 0x254E:
      case 0x254F:
      case 0x2551:
        return '|';
      default:
        return '+';
    }
  }
  if (cp >= 0x2580 && cp <= 0x259F) return '#';  // blocks and shades
  for (const BestFit& f : kBestFit) {
    if (f.from == cp) return f.to;
  }
  return '?';
}

using ByteMap = std::array<uint8_t, 128>;
using platform::CodePage;

// Maps bytes 0x80..0xFF of page `from` to page `to`: the exact counterpart when one exists,
// else the best fit. A byte that `from` leaves undefined stands for a C1 control, which no
// other page holds, so it becomes '?'.
ByteMap BuildMap(CodePage from, CodePage to) {
  ByteMap map{};
  for (int b = 0; b < 128; ++b) {
    uint16_t cp = platform::CodePageChar(from, static_cast<unsigned char>(0x80 + b));
    uint8_t result = '?';
    for (int step = 0; step < 4; ++step) {
      if (std::optional<unsigned char> hit = platform::CodePageByte(to, cp)) {
        result = *hit;
        break;
      }
      cp = Substitute(cp);
    }
    map[b] = result;
  }
  return map;
}

struct CodePageMaps {
  ByteMap oem_to_ansi;
  ByteMap ansi_to_oem;
};

const CodePageMaps& Maps(bool russian) {
  static const CodePageMaps western{BuildMap(CodePage::k437, CodePage::k1252),
                                    BuildMap(CodePage::k1252, CodePage::k437)};
  static const CodePageMaps cyrillic{BuildMap(CodePage::k866, CodePage::k1251),
                                     BuildMap(CodePage::k1251, CodePage::k866)};
  return russian ? cyrillic : western;
}

const CodePageMaps& CurrentMaps() { return Maps(platform::RussianCodePages()); }

char MapChar(const ByteMap& map, char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x80 ? c : static_cast<char>(map[u - 0x80]);
}

std::string MapString(const ByteMap& map, const std::string& s) {
  std::string out(s);
  for (char& c : out) c = MapChar(map, c);
  return out;
}

}  // namespace

std::string AnsiToOemStr(const std::string& s) { return MapString(CurrentMaps().ansi_to_oem, s); }
std::string OemToAnsiStr(const std::string& s) { return MapString(CurrentMaps().oem_to_ansi, s); }
std::string OemToAnsiStr(std::string&& s) {
  const ByteMap& map = CurrentMaps().oem_to_ansi;
  for (char& c : s) c = MapChar(map, c);
  return std::move(s);
}
char AnsiToOemChar(char c) { return MapChar(CurrentMaps().ansi_to_oem, c); }
char OemToAnsiChar(char c) { return MapChar(CurrentMaps().oem_to_ansi, c); }

}  // namespace engine
