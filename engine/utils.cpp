// Start values of the engine utilities, which live in memory.cpp, oem_ansi.cpp, strings.cpp,
// number_text.cpp, file_names.cpp, file_search.cpp, disk_space.cpp and clock.cpp.
#include "engine/utils.h"

#include "engine/dates.h"
#include "platform/core/code_pages.h"

namespace engine {

void InitUtils() {
  SetSeparatorsForCountry(CountryIndex);
  platform::ChooseCodePages();
  SetFreeHeapForTest(-1);
  UnlimitedHeap = false;
  LastFindResult = 0;
  EraseFailures.clear();
}

}  // namespace engine
