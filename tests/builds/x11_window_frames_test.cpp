// Under Xvfb: the frame every window of the three builds asks the window manager for, read
// from the X server. A window with a system menu or border icons offers them, close included;
// one without asks for none. Every framed window takes part in WM_DELETE_WINDOW, so a frame
// close reaches the window's own close handling (which refuses it where the window says so).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "builds/drill/drill_context.h"
#include "builds/exam/exam_context.h"
#include "tests/app/app_fixture.h"
#include "tests/support/qt_test_main.h"

// After Qt: the X headers define macros that Qt uses as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testing_support {
namespace {

// The Motif window manager hints (the layout every window manager reads).
constexpr unsigned long kHintsFunctions = 1, kHintsDecorations = 2;
constexpr unsigned long kFuncAll = 1, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
constexpr unsigned long kDecorAll = 1, kDecorTitle = 8;

// What a frame offers, as the window manager reads it from the window's hints: a title bar and
// the functions of its border icons and system menu. (Qt gives every frame with a border icon
// the system menu's decoration; what that menu offers follows the functions.)
struct Frame {
  bool title = false, minimize = false, maximize = false, close = false;
  bool delete_protocol = false;  // WM_DELETE_WINDOW in WM_PROTOCOLS
};

std::string Describe(const Frame& f) {
  std::string text;
  if (f.title) text += " title";
  if (f.minimize) text += " minimize";
  if (f.maximize) text += " maximize";
  if (f.close) text += " close";
  if (f.delete_protocol) text += " WM_DELETE_WINDOW";
  return text.empty() ? "(nothing)" : text.substr(1);
}

// Reads the frame `window` asks for. Absent hints count as the window manager's defaults:
// everything offered.
Frame ReadFrame(Display* display, Window window) {
  Frame frame;
  const Atom hints_atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long flags = 0, functions = 0, decorations = 0;
  if (XGetWindowProperty(display, window, hints_atom, 0, 5, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count >= 3) {
    const long* values = reinterpret_cast<const long*>(data);
    flags = static_cast<unsigned long>(values[0]);
    functions = static_cast<unsigned long>(values[1]);
    decorations = static_cast<unsigned long>(values[2]);
  }
  if (data != nullptr) XFree(data);
  const auto function = [&](unsigned long bit) {
    if (!(flags & kHintsFunctions)) return true;
    return (functions & kFuncAll) ? !(functions & bit) : (functions & bit) != 0;
  };
  const auto decoration = [&](unsigned long bit) {
    if (!(flags & kHintsDecorations)) return true;
    return (decorations & kDecorAll) ? !(decorations & bit) : (decorations & bit) != 0;
  };
  // A window without a title bar has no frame to offer anything from.
  frame.title = decoration(kDecorTitle);
  frame.minimize = frame.title && function(kFuncMinimize);
  frame.maximize = frame.title && function(kFuncMaximize);
  frame.close = frame.title && function(kFuncClose);
  Atom* protocols = nullptr;
  int protocol_count = 0;
  if (XGetWMProtocols(display, window, &protocols, &protocol_count)) {
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (int i = 0; i < protocol_count; ++i) frame.delete_protocol |= protocols[i] == delete_window;
    XFree(protocols);
  }
  return frame;
}

class X11WindowFramesTest : public AppTest {};

TEST_F(X11WindowFramesTest, EachWindowAsksForTheFrameOfItsPart) {
  // title, minimize, maximize, close, WM_DELETE_WINDOW
  const Frame kNone{false, false, false, false, true};        // the splash: no frame
  const Frame kTitleOnly{true, false, false, false, true};    // "Please Wait": no icons
  const Frame kMenuMinimize{true, true, false, true, true};   // system menu and minimise box
  const Frame kMinimizeOnly{true, true, false, false, true};  // the study's item review
  const Frame kEverything{true, true, true, true, true};      // the default frame
  struct Case {
    const char* build;
    const char* window;
    Frame frame;
  };
  const Case cases[] = {
      {"study", "Splash", kNone},
      {"study", "StartUp", kMenuMinimize},
      {"study", "Disclaimer", kMenuMinimize},
      {"study", "Questions", kMenuMinimize},
      {"study", "ItemReview", kMinimizeOnly},
      {"study", "Results", kMenuMinimize},
      {"study", "BuildingTestDlg", kTitleOnly},
      {"study", "ExhibitWnd", kEverything},
      {"study", "Notes", kEverything},
      {"study", "MissedItemsWnd", kEverything},
      {"drill", "Splash", kNone},
      {"drill", "StartUp", kMenuMinimize},
      {"drill", "Disclaimer", kMenuMinimize},
      {"drill", "Questions", kMenuMinimize},
      {"drill", "ItemReview", kMinimizeOnly},
      {"drill", "Results", kMenuMinimize},
      {"drill", "BuildingTestDlg", kTitleOnly},
      {"drill", "ExhibitWnd", kEverything},
      {"drill", "Notes", kEverything},
      {"exam", "Splash", kNone},
      {"exam", "StartUp", kMenuMinimize},
      {"exam", "Disclaimer", kMenuMinimize},
      {"exam", "Questions", kMenuMinimize},
      {"exam", "ItemReview", kMenuMinimize},
      {"exam", "Results", kMenuMinimize},
      {"exam", "BuildingTestDlg", kTitleOnly},
      {"exam", "ExhibitWnd", kEverything},
      {"exam", "MissedItemsWnd", kEverything},
  };
  const std::vector<std::pair<std::string, std::function<std::unique_ptr<app::TAppContext>()>>>
      builds = {
          {"study", [] { return std::make_unique<app::TAppContext>(); }},
          {"drill", [] { return std::make_unique<drill::TDrillContext>(); }},
          {"exam", [] { return std::make_unique<exam::TExamContext>(); }},
      };
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  size_t checked = 0;
  for (const auto& [build, make] : builds) {
    std::unique_ptr<app::TAppContext> context = make();
    context->CreateWindows();
    for (QWidget* window : ContextSlots(*context)) {
      if (window == nullptr) continue;
      const std::string name = window->objectName().toStdString();
      const Case* c = nullptr;
      for (const Case& k : cases) {
        if (build == k.build && name == k.window) c = &k;
      }
      // The controller, the selector and the objective break are never shown.
      if (c == nullptr) continue;
      SCOPED_TRACE(build + " " + name);
      // The native window with the hints it is mapped with; no show handler runs.
      const Window id = static_cast<Window>(window->winId());
      XSync(display, False);
      EXPECT_EQ(Describe(ReadFrame(display, id)), Describe(c->frame));
      ++checked;
    }
    context.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(checked, std::size(cases)) << "a window of the table was not made";
  XCloseDisplay(display);
}

}  // namespace
}  // namespace testing_support
