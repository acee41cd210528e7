// Small services every engine module uses, one header per concern, each with its .cpp file:
//   memory.h       the free-heap check, guarded allocation and release
//   oem_ansi.h     OEM/ANSI conversion
//   strings.h      trimming, upper-casing, occurrences, keywords
//   number_text.h  number texts with the country's separators
//   file_names.h   splitting and extensions, names on disk, full paths, unique temporary names
//   file_search.h  DOS-style file search and erasure
//   disk_space.h   free disk space
//   clock.h        today's date, the tick clock and the idle procedure
// This header brings them all, for a module that uses several, and declares the start values.
#pragma once

#include "engine/clock.h"
#include "engine/disk_space.h"
#include "engine/file_names.h"
#include "engine/file_search.h"
#include "engine/memory.h"
#include "engine/number_text.h"
#include "engine/oem_ansi.h"
#include "engine/strings.h"

namespace engine {

// Initialises the utilities' start values (separators from the country index, code pages,
// heap figure, the file search's results).
void InitUtils();

}  // namespace engine
