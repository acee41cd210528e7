// The choice of the Qt platform from the X display's name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/gui/application.h"

namespace platform::gui {
namespace {

TEST(QtPlatform, XDisplayNames) {
  struct Case {
    const char* display;
    bool available;
    const char* name;
  };
  // The table sets out the expected rule: a local ":N" display counts only when its socket exists,
  // so ":987654" fails. A name with a host before the colon passes without any check, with or
  // without a screen. A missing, empty, number-less or junk-suffixed name fails.
  const Case cases[] = {
      {nullptr, false, "unset"},
      {"", false, "empty"},
      {":", false, "no number"},
      {"wayland-0", false, "not an X display"},
      {":987654", false, "local display without a socket"},
      {":12x", false, "number with junk"},
      {"remote.example:0", true, "remote display is trusted"},
      {"remote.example:0.1", true, "remote display with screen"},
  };
  for (const Case& c : cases) EXPECT_EQ(XDisplayAvailable(c.display), c.available) << c.name;
}

TEST(QtPlatform, NoDisplayLeavesThePlatformUnset) {
  ::unsetenv("QT_QPA_PLATFORM");
  ::setenv("DISPLAY", ":987654", 1);
  // DISPLAY names a local display with no socket, so the call must leave QT_QPA_PLATFORM unset.
  // Afterwards the variable is set to "offscreen" so that later tests in this process still run
  // without a screen.
  PreferXcbWhenXDisplay();
  EXPECT_EQ(::getenv("QT_QPA_PLATFORM"), nullptr);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace
}  // namespace platform::gui
