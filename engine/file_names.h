// File names: splitting a path into folder, base name and extension, default and changed
// extensions, the name as found on disk, full paths against the current folder, and new unique
// file names in the temporary folder. Names split on "/" and "\" and an "X:" prefix, since
// test folders come from DOS and Windows.
#pragma once

#include <string>

namespace engine {

// Splits at the last "/" or "\" (and an "X:" prefix): dir keeps its separator, ext its dot.
void FileSplit(const std::string& name, std::string& dir, std::string& base, std::string& ext);
// Name unchanged when it has an extension, else dir + base + "." + ext cut to 3 characters.
std::string AddDefaultExt(const std::string& name, const std::string& ext);
// Name with its extension replaced by ext ("DBT" and ".DBT" alike; empty removes it).
std::string ChangeExt(const std::string& name, const std::string& ext);
// Name without its extension (folder kept).
std::string StripExt(const std::string& name);
// The name as given when it exists, else the existing file that matches it regardless of case
// (or the name as given when there is none).
std::string OnDisk(const std::string& name);
// The name as an absolute path against the current folder: "\" read as "/", an "X:" prefix
// dropped, "." and ".." components and repeated separators removed.
std::string FullPath(const std::string& name);

// A new unique file (created empty) in the temporary folder; empty on failure (error set).
std::string UniqueFilename();

}  // namespace engine
