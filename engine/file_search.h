// File search as DOS does it (masks, attributes, sorted names), the test for an existing file,
// and the erasure of one file or of every file matching a mask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// File attributes as the search reports them.
inline constexpr uint8_t faReadOnly = 0x01;
inline constexpr uint8_t faHidden = 0x02;
inline constexpr uint8_t faSysFile = 0x04;
inline constexpr uint8_t faDirectory = 0x10;
inline constexpr uint8_t faArchive = 0x20;
inline constexpr uint8_t faAnyFile = 0x3F;

struct TSearchRec {
  std::string Name;  // the entry's name, no folder
  int64_t Size = 0;
  uint8_t Attr = 0;
  int64_t Time = 0;  // modification time, seconds since the epoch
  // search state
  std::string Dir;
  std::string Mask;
  uint8_t WantAttr = 0;
  std::vector<std::string> Pending;
};

extern int32_t LastFindResult;                 // the last result of FindFirstFile/FindNextFile
extern std::vector<TSearchRec> EraseFailures;  // the files the last EraseFiles left

// Matching of a name against a file mask ("*", "?", case-insensitive; "*.*" is
// every name, "*." a name without extension).
bool MaskMatches(const std::string& mask, const std::string& name);
// File search in the mask's folder (resolved regardless of case), names in sorted order,
// "." and ".." never reported. Entries are reported as the DOS search does: plain and
// read-only files always, hidden, system and directory entries only when `attributes` asks
// for them. Attributes: directories faDirectory, regular files faArchive, other entries
// faSysFile; faReadOnly when the owner may not write, faHidden for names starting with ".".
// Returns 0 (found), 18 (no more files), 3 (folder missing) or another DOS code; the first
// two also store the result in LastFindResult.
int32_t FindFirstFile(const std::string& mask, uint8_t attributes, TSearchRec& rec);
// The next entry of the search FindFirstFile began in rec: 0 (found) or 18 (no more files),
// stored in LastFindResult too.
int32_t FindNextFile(TSearchRec& rec);
// Ends the search and drops what it had still to report.
void EndFind(TSearchRec& rec);
// True when a file (not a directory) matches `name`.
bool FileFound(const std::string& name);
// Erases one file or every plain file matching a mask. Read-only files are refused with
// access denied, as on DOS. Failures: one file sets its DOS code ("Error erasing ..."); a mask
// lists the files left in EraseFailures and sets 5.
void EraseFiles(const std::string& mask);

}  // namespace engine
