// The files side of the fuzz targets: a private folder for the files an input is written to,
// removed when the process ends, and whole-file reads and writes. A setup step that fails ends
// the run with the engine's last message.
#pragma once

#include <errno.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/error.h"

namespace fuzz_files {

// Aborts (a finding for libFuzzer) with `what` and the engine's message when `ok` is false.
inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what,
                 engine::ErrorMsg.c_str());
    std::abort();
  }
}

// A new folder "<prefix>.XXXXXX" in $TMPDIR (else /tmp), with "/" at its end; false when it
// cannot be made.
inline bool MakeTempDir(const char* prefix, std::string* dir) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return false;
  *dir = tmpl + "/";
  return true;
}

// The folder of this process's files, made once and removed with its files at exit.
inline std::string PrivateDir(const char* prefix) {
  static std::string dir;  // one folder a process: called once, from the target's set-up
  Check(MakeTempDir(prefix, &dir), "mkdtemp");
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return dir;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  Check(out.good(), "write file");
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  WriteAll(path, bytes.data(), bytes.size());
}

}  // namespace fuzz_files
