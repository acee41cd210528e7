#include "app/exhibit_window.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>

#include "app/app_context.h"
#include "app/question_window.h"
#include "app/window_support.h"
#include "components/core/wen_dataset.h"
#include "components/core/wen_field.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace app {
namespace {

using platform::gui::AnsiToQString;

// An exhibit file costs no more than its bound, however long a damaged or hostile one is: a text
// exhibit's first MiB is shown (kTextFileReadLimit; no exhibit comes near it), and a picture file
// longer than the largest image the picture reader takes is not read.
constexpr size_t kPictureReadLimit = size_t{256} << 20;

// The characters of `text` from the 1-based position `index`, at most `count` of them, clamped
// to the text: a start below 1 counts as 1, and a count below one or a start past the end gives
// nothing.
std::string Copy(const std::string& text, int index, int count) {
  if (index < 1) index = 1;
  const size_t start = static_cast<size_t>(index - 1);
  if (count < 1 || start >= text.size()) return std::string();
  return text.substr(start, static_cast<size_t>(count));
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An ANSI exhibit name as a path below the exhibit folder: its characters in the file system's
// encoding, "\" made "/".
std::string PathPart(const std::string& ansi) {
  std::string path = QFile::encodeName(AnsiToQString(ansi)).toStdString();
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

QString PathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// The lines of an ANSI text as a text list loads them: lines end at CR LF, LF or CR, and a
// line end at the very end starts no further line.
QString TextLines(const std::string& ansi) {
  std::string text;
  text.reserve(ansi.size());
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] == '\r') {
      text += '\n';
      if (i + 1 < ansi.size() && ansi[i + 1] == '\n') ++i;
    } else {
      text += ansi[i];
    }
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return AnsiToQString(text);
}

}  // namespace

TExhibitWnd::TExhibitWnd() : FormActivation(this) {
  setObjectName("ExhibitWnd");
  setWindowTitle("Exhibit");
  setFixedSize(628, 429);

  ViewerPanel = new QFrame(this);
  ViewerPanel->setObjectName("ViewerPanel");
  ViewerPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  ViewerPanel->setLineWidth(1);
  ViewerPanel->setGeometry(8, 8, 612, 387);
  const QRect inside = ViewerPanel->contentsRect();

  TextViewer = new QPlainTextEdit(ViewerPanel);
  TextViewer->setObjectName("TextViewer");
  TextViewer->setGeometry(inside);
  TextViewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TextViewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TextViewer->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  platform::gui::WrapLongRunsAnywhere(TextViewer->document());
  // Text exhibits are listings (tables, command output) laid out in columns: fixed pitch.
  TextViewer->setFont(platform::gui::MonoFont(10));

  PictureScroller = new QScrollArea(ViewerPanel);
  PictureScroller->setObjectName("PictureScroller");
  PictureScroller->setGeometry(inside);
  PictureScroller->setAlignment(Qt::AlignCenter);
  PictureScroller->setWidgetResizable(false);
  Picture = new QLabel;
  Picture->setObjectName("Picture");
  PictureScroller->setWidget(Picture);

  CloseExhibitBtn = MakeButton(this, "CloseExhibitBtn", "Close Exhibit", {266, 400, 96, 25});
  platform::gui::GuardedConnect(CloseExhibitBtn, &QPushButton::clicked, this,
                                &TExhibitWnd::CloseExhibitBtnClick);

  FolderList = new TDirectoryListBox(this);
  FolderList->setObjectName("FolderList");
  FolderList->hide();
}

void TExhibitWnd::FormCreate() {
  CentreOnScreen(this);
  // A folder list names its folder without the final separator (the root excepted).
  std::string here = platform::CurrentDir();
  if (here.size() > 1) here.pop_back();
  FolderList->Directory = here;
}

void TExhibitWnd::CloseExhibitBtnClick() { close(); }

std::string TExhibitWnd::ExhibitFolderName(const std::string& dbf_name) {
  return "EX" + Copy(dbf_name, 3, static_cast<int>(dbf_name.size()) - 6);
}

std::string TExhibitWnd::ExhibitKind(const std::string& name) {
  const int length = static_cast<int>(name.size());
  std::string kind = Copy(name, length - 3, 4);
  for (char& c : kind) c = AsciiLower(c);
  return kind;
}

bool TExhibitWnd::LeavesFolder(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  const char first = AsciiLower(name[0]);
  if (name.size() >= 2 && first >= 'a' && first <= 'z' && name[1] == ':') return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

void TExhibitWnd::setVisible(bool visible) {
  if (visible && isVisible()) {
    platform::gui::RunGuarded([this] { FormShow(); });
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    platform::gui::ScheduleActivation(this);
    return;
  }
  QWidget::setVisible(visible);
}

std::string TExhibitWnd::CurrentExhibitName() const {
  TQuestions* questions = Ctx().Questions;
  if (questions == nullptr || !questions->QuestionTable || !questions->QuestionTable->Active())
    return {};
  components::TWenDataSet* data_set = questions->QuestionTable->DataSet();
  if (data_set == nullptr) return {};
  for (components::TWenField* field : data_set->Fields()) {
    std::string name = field->FieldName;
    for (char& c : name) c = AsciiLower(c);
    if (name == "exhibfile") return field->GetText();
  }
  return {};
}

void TExhibitWnd::Fail(const QString& message) {
  pending_message_ = message;
  EmptyViewers();
}

void TExhibitWnd::EmptyViewers() {
  TextViewer->clear();
  TextViewer->hide();
  Picture->clear();
  Picture->hide();
}

void TExhibitWnd::ShowText(const std::string& ansi) {
  TextViewer->setPlainText(TextLines(ansi));
  TextViewer->show();
  PictureScroller->hide();
  Picture->clear();
  Picture->hide();
}

void TExhibitWnd::ShowPicture(const QPixmap& picture) {
  PictureScroller->show();
  Picture->setPixmap(picture);
  Picture->resize(picture.size());
  TextViewer->clear();
  TextViewer->hide();
  Picture->show();
}

// The exhibit folder lies in the program's folder; the folder and the exhibit are found
// regardless of letter case. A name that leaves the folder, a file that is missing or cannot be
// read, or a program that does not start empties the panel and is reported once the window is
// on screen; a kind the window does not show empties the panel too.
void TExhibitWnd::FormShow() {
  pending_message_.clear();
  const std::string& app_dir = Ctx().Values.AppDir;
  if (!app_dir.empty()) {
    FolderList->Directory = app_dir.size() > 1 ? app_dir.substr(0, app_dir.size() - 1) : app_dir;
  }
  std::string parent = FolderList->Directory;
  if (parent.empty() || parent.back() != '/') parent += '/';
  const std::string folder =
      platform::ResolveCase(parent + ExhibitFolderName(Ctx().Values.DbfName));

  const std::string name = CurrentExhibitName();
  const std::string kind = ExhibitKind(name);
  if (LeavesFolder(name)) {
    Fail(QString("The exhibit %1 lies outside the exhibit folder.").arg(AnsiToQString(name)));
    return;
  }
  if (kind != ".exe" && kind != ".txt" && kind != ".bmp") {
    EmptyViewers();
    return;
  }
  const std::string path = platform::ResolveCase(folder + "/" + PathPart(name));
  const QFileInfo info(PathText(path));
  if (!info.exists()) {
    Fail(QString("The exhibit file %1 cannot be found.").arg(PathText(path)));
    return;
  }

  if (kind == ".exe") {
    EmptyViewers();
    const int code = platform::gui::Services::Current().ShellOpen(PathText(path), QString(),
                                                                  PathText(folder), 5);
    if (code <= 32) {
      pending_message_ = QString("The exhibit program %1 cannot be started.").arg(PathText(path));
    }
    return;
  }

  std::string bytes;
  platform::TFileRefusal refusal = platform::TFileRefusal::kNone;
  const bool text = kind == ".txt";
  const int rc = platform::ReadRegularFile(
      path, text ? kTextFileReadLimit : kPictureReadLimit,
      text ? platform::TLongFile::kFirstPart : platform::TLongFile::kRefuse, &bytes, &refusal);
  const bool too_long = refusal == platform::TFileRefusal::kTooLong;
  if (rc != 0 && !too_long) {
    Fail(QString("The exhibit file %1 cannot be read.").arg(PathText(path)));
    return;
  }
  if (text) {
    ShowText(bytes);
    return;
  }
  QPixmap picture;
  if (too_long || !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                        static_cast<uint>(bytes.size()), "BMP")) {
    Fail(QString("The exhibit file %1 is no picture this window can show.").arg(PathText(path)));
    return;
  }
  ShowPicture(picture);
}

void TExhibitWnd::FormActivate() {
  if (pending_message_.isEmpty()) return;
  const QString message = pending_message_;
  pending_message_.clear();
  platform::gui::Services::Current().ShowMessage(message, this);
}

}  // namespace app
