/*
 * Holds the helpers the windows share: placement and frame, push buttons, hidden edits and
 * objective lists bound to a test-definition source, and the tracking of closes the program
 * starts. It also covers the Escape refusal, one program-wide wait cursor, whole-number
 * conversion, countdown arithmetic and a one-panel status bar. Two pieces of file-level state are
 * shared. g_hourglass keeps Set and Restore in step with Qt's override-cursor stack. g_own_closes
 * is filled by CloseWindow for the length of a close, so that OwnCloseRunning can answer from
 * inside the window's close handler.
 */
#include "app/window_support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "app/app_context.h"
#include "app/test_discovery.h"
#include "components/gui/vexa_controls.h"
#include "platform/gui/text.h"

namespace app {
namespace {

// d / 2 to the nearest whole number, halves to the even neighbour.
int HalfToEven(int d) {
  // C++ division truncates toward zero, so for negatives the floor is taken as -((-d + 1) / 2).
  // For example, -7 gives -4 and -6 gives -3.
  const int floor_half = d >= 0 ? d / 2 : -((-d + 1) / 2);
  if (d % 2 == 0) return floor_half;
  // An odd d puts the half midway between floor_half and floor_half + 1, and the even one wins. So
  // 5 gives 2, 7 gives 4 and -5 gives -2.
  return floor_half % 2 == 0 ? floor_half : floor_half + 1;
}

// Set pushes only while this is false and Restore pops only while it is true, so THourglass owns
// at most one entry on Qt's override-cursor stack.
bool g_hourglass = false;

// The windows CloseWindow is closing now, innermost last (a close handler may close another).
std::vector<const QWidget*> g_own_closes;

}  // namespace

QPoint CentredPosition(const QSize& screen, const QSize& window) {
  return {HalfToEven(screen.width() - window.width()),
          HalfToEven(screen.height() - window.height()) - 11};
}

void CentreOnScreen(QWidget* window) {
  QScreen* screen = window->screen();
  // When the window has no screen, the primary screen stands in; with no screen at all, the window
  // stays where it is.
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  // The screen's top-left is added because a screen other than the first need not start at (0, 0).
  window->move(area.topLeft() + CentredPosition(area.size(), window->size()));
}

void SetStartFrame(QWidget* window, const char* name) {
  window->setObjectName(name);
  window->setWindowTitle(Ctx().Title());
  window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint);
  window->setFixedSize(629, 431);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QRect& geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  return button;
}

components::TVexaEdit* HiddenEdit(QWidget* parent, const char* name, const char* section,
                                  const char* key, components::TVexaSource* source) {
  // The edit starts with its name as its text, which is no number: a missing key is caught.
  return HiddenEdit(parent, name, name, section, key, source);
}

components::TVexaEdit* HiddenEdit(QWidget* parent, const char* name, const char* text,
                                  const char* section, const char* key,
                                  components::TVexaSource* source) {
  auto* edit = new components::TVexaEdit(parent);
  edit->setObjectName(name);
  // A starting text that is no number: a missing key is caught.
  edit->setText(text);
  // A null source leaves the edit unbound, but the section and key are set either way, so a source
  // bound later finds them.
  if (source != nullptr) edit->SetINISource(source);
  edit->SetINISection(section);
  edit->SetINIItem(key);
  edit->hide();
  return edit;
}

components::TVexaListBox* HiddenObjectiveList(QWidget* parent, const char* name,
                                              components::TVexaSource* source) {
  auto* list = new components::TVexaListBox(parent);
  list->setObjectName(name);
  if (source != nullptr) list->SetINISource(source);
  list->SetINISection("Objectives");
  list->SetINIItem("Objective");
  list->SetINISaveItems(true);
  list->hide();
  return list;
}

bool CloseWindow(QWidget* window) {
  // The window is pushed before close() so that its close event, which runs inside close(), sees
  // OwnCloseRunning true. The destructor of done pops it even if close() throws.
  g_own_closes.push_back(window);
  struct Done {
    ~Done() { g_own_closes.pop_back(); }
  } done;
  return window->close();
}

bool OwnCloseRunning(const QWidget* window) {
  // The whole stack is searched, not only its top, so a window stays allowed while a close it
  // started closes another window.
  return std::find(g_own_closes.begin(), g_own_closes.end(), window) != g_own_closes.end();
}

bool RefuseEscape(QKeyEvent* event) {
  // Only a bare Escape counts; Shift+Escape, for instance, returns false and goes on to the
  // dialog's own handling.
  return event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
}

void THourglass::Set() {
  if (g_hourglass) return;
  g_hourglass = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void THourglass::Restore() {
  if (!g_hourglass) return;
  g_hourglass = false;
  QApplication::restoreOverrideCursor();
}

bool THourglass::IsSet() { return g_hourglass; }

int32_t StrToInt(const std::string& ansi) {
  const std::optional<int> value = WholeNumber(ansi);
  // The message quotes the text exactly as given, blanks included.
  if (!value) throw std::invalid_argument("'" + ansi + "' is not a valid integer value");
  return *value;
}

int32_t StrToInt(const QString& text) { return StrToInt(platform::gui::QStringToAnsi(text)); }

int CountdownMinutes(int32_t limit) { return std::max(limit, 0); }

int MinuteLess(int minutes) {
  return minutes > std::numeric_limits<int>::min() ? minutes - 1 : minutes;
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  panel_ = new QLabel(this);
  panel_->setObjectName("SimplePanel");
  // The panel shows data (a record's select note): plain text, never markup.
  panel_->setTextFormat(Qt::PlainText);
  // As a permanent widget with stretch 1, the panel fills the bar and is not hidden by temporary
  // status messages.
  addPermanentWidget(panel_, 1);
}

}  // namespace app
