/*
 * Implements a notes editor: a menu bar over a plain-text edit whose cut, copy and paste keys are
 * routed to the window's own handlers. Text is kept with "\n" breaks in memory and saved as "\r\n"
 * lines in the ANSI code page; a character that the page lacks stops the save with a message. The
 * save dialog's file name is shared state. FormActivate proposes a name from the database name
 * until the user confirms one, and once Ctx().Test.NotesSaved is set, Save, Exit and close write
 * to that name without asking. Opening reads only a bounded regular file and keeps the current
 * text on any failure.
 */
#include "app/notes_window.h"

#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QResizeEvent>
#include <QTextCursor>

#include "app/app_context.h"
#include "app/window_support.h"
#include "components/gui/control_input.h"
#include "platform/core/code_pages.h"
#include "platform/core/dos_error.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/gui/guarded.h"
#include "platform/gui/text.h"

namespace app {
namespace {

using platform::gui::Services;

// Text with every line break as "\n".
QString WithLineFeeds(QString text) {
  // "\r\n" is replaced before a lone '\r', so a Windows break becomes one '\n' rather than two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  // QTextCursor::selectedText marks breaks with U+2029, which CopyClick depends on this conversion
  // to turn back into '\n'.
  text.replace(QChar::ParagraphSeparator, QChar('\n'));
  text.replace(QChar::LineSeparator, QChar('\n'));
  return text;
}

// The text in the ANSI code page, or the first character the page lacks.
struct AnsiText {
  std::string bytes;
  std::optional<QString> missing;
};

// Stops at the first character that has no byte in the page, so the bytes hold only the text
// before it. A valid surrogate pair is always reported as missing, because a single-byte code page
// has no characters outside the BMP.
AnsiText ToAnsiExactly(const QString& text) {
  const platform::CodePage page = platform::AnsiCodePage();
  AnsiText out;
  out.bytes.reserve(static_cast<size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out.missing = text.mid(i, 2);
      return out;
    }
    const std::optional<unsigned char> b = platform::CodePageByte(page, c);
    if (!b) {
      out.missing = QString(text[i]);
      return out;
    }
    out.bytes.push_back(static_cast<char>(*b));
  }
  return out;
}

// Turns the DOS-style code from ReplaceFile into a short reason; any other code is shown by its
// number.
QString WriteFailure(int dos_code) {
  switch (dos_code) {
    case platform::kDosFileNotFound:
    case platform::kDosPathNotFound:
      return QStringLiteral("The folder does not exist.");
    case platform::kDosAccessDenied:
      return QStringLiteral("Access is denied.");
    case platform::kDosWriteError:
      return QStringLiteral("The disk is full.");
    default:
      return QStringLiteral("Error %1.").arg(dos_code);
  }
}

// A refusal from ReadRegularFile takes precedence over the code. Only kNone goes on to the mapping
// of codes.
QString ReadFailure(int dos_code, platform::TFileRefusal refusal) {
  switch (refusal) {
    case platform::TFileRefusal::kTooLong:
      return QStringLiteral("The file is larger than 1\u00a0MiB.");  // no break in "1 MiB"
    case platform::TFileRefusal::kNotRegular:
      return QStringLiteral("It is a folder, a pipe or a device, not a text file.");
    case platform::TFileRefusal::kNone:
      break;
  }
  switch (dos_code) {
    case platform::kDosFileNotFound:
    case platform::kDosPathNotFound:
      return QStringLiteral("The file does not exist.");
    case platform::kDosAccessDenied:
      return QStringLiteral("Access is denied.");
    default:
      return QStringLiteral("Error %1.").arg(dos_code);
  }
}

// The folder name is decoded with the local 8-bit file name encoding, as QFile does for paths.
QString FolderText(const std::string& folder) { return QFile::decodeName(folder.c_str()); }

QAction* MenuItem(QMenu* menu, const char* name, const char* caption,
                  const QKeySequence& shortcut = QKeySequence()) {
  // Captions and object names are Latin-1, and an empty shortcut leaves the action without one.
  QAction* action = menu->addAction(QString::fromLatin1(caption));
  action->setObjectName(QString::fromLatin1(name));
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  return action;
}

}  // namespace

// The cut, copy and paste keys go to the window's handlers, so clipboard text gets '\n' breaks.
// The key is accepted even when no handler is set, so the edit's own command never runs for these
// keys.
void TNotesEdit::keyPressEvent(QKeyEvent* event) {
  std::function<void()>* command = nullptr;
  if (event->matches(QKeySequence::Cut)) {
    command = &OnCut;
  } else if (event->matches(QKeySequence::Copy)) {
    command = &OnCopy;
  } else if (components::IsPasteKey(event)) {
    command = &OnPaste;
  }
  if (command == nullptr) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  if (*command) platform::gui::RunGuarded(*command);
  event->accept();
}

TNotes::TNotes() : FormActivation(this) {
  setObjectName("Notes");
  setWindowTitle("Notes");
  resize(637, 458);

  NotesMenu = new QMenuBar(this);
  NotesMenu->setObjectName("NotesMenu");
  FileMenu = NotesMenu->addMenu("&File");
  New = MenuItem(FileMenu, "New", "&New");
  Open = MenuItem(FileMenu, "Open", "&Open");
  Save = MenuItem(FileMenu, "Save", "&Save");
  SaveAs = MenuItem(FileMenu, "SaveAs", "Save &As");
  ExitNotes = MenuItem(FileMenu, "ExitNotes", "E&xit Notes");
  EditMenu = NotesMenu->addMenu("&Edit");
  Cut = MenuItem(EditMenu, "Cut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
  Copy = MenuItem(EditMenu, "Copy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
  Paste = MenuItem(EditMenu, "Paste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V));

  NotesEdit = new TNotesEdit(this);
  NotesEdit->setObjectName("NotesEdit");
  NotesEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  platform::gui::WrapLongRunsAnywhere(NotesEdit->document());
  // With no context menu, clipboard commands reach the edit only through the keys and the Edit
  // menu.
  NotesEdit->setContextMenuPolicy(Qt::NoContextMenu);
  NotesEdit->OnCut = [this] { CutClick(); };
  NotesEdit->OnCopy = [this] { CopyClick(); };
  NotesEdit->OnPaste = [this] { PasteClick(); };

  SaveDialog.title = "Velkor Notes";
  SaveDialog.filter = "text files|*.txt";
  SaveDialog.default_ext = ".txt";
  OpenDialog.filter = "text files|*.txt";

  using platform::gui::GuardedConnect;
  GuardedConnect(New, &QAction::triggered, this, &TNotes::NewClick);
  GuardedConnect(Open, &QAction::triggered, this, &TNotes::OpenClick);
  GuardedConnect(Save, &QAction::triggered, this, &TNotes::SaveClick);
  GuardedConnect(SaveAs, &QAction::triggered, this, &TNotes::SaveAsClick);
  GuardedConnect(ExitNotes, &QAction::triggered, this, &TNotes::ExitNotesClick);
  GuardedConnect(Cut, &QAction::triggered, this, &TNotes::CutClick);
  GuardedConnect(Copy, &QAction::triggered, this, &TNotes::CopyClick);
  GuardedConnect(Paste, &QAction::triggered, this, &TNotes::PasteClick);
}

void TNotes::FormCreate() { CentreOnScreen(this); }

void TNotes::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The menu bar and the edit are laid out by hand: the bar at its hinted height across the top,
  // and the edit filling the rest.
  const int bar = NotesMenu->sizeHint().height();
  NotesMenu->setGeometry(0, 0, width(), bar);
  NotesEdit->setGeometry(0, bar, width(), height() - bar);
}

std::string TNotes::DefaultNotesName(const std::string& dbf_name) {
  // Takes up to 5 characters starting at index 2 of the database name. "ABCDEFGHI" gives
  // "notesCDEFG.txt", "ABCD" gives "notesCD.txt", and a name of 2 characters or fewer gives
  // "notes.txt".
  return "notes" + (dbf_name.size() > 2 ? dbf_name.substr(2, 5) : std::string()) + ".txt";
}

void TNotes::FormActivate() {
  // The default name is proposed again on every activation until the user confirms a name in the
  // save dialog.
  if (name_confirmed_) return;
  SaveDialog.file_name = platform::gui::AnsiToQString(DefaultNotesName(Ctx().Values.DbfName));
}

void TNotes::closeEvent(QCloseEvent* event) {
  HandleCloseEvent(event, [this] { FormClose(); });
}

void TNotes::ShowError(const QString& text) {
  Services::Current().MessageBox(text, QString(), platform::kIconStop, platform::kButtonsOk, this);
}

std::optional<QString> TNotes::AskFileName() {
  // The dialog opens in the program's folder each time. A cancel returns nullopt and leaves the
  // previous name and confirmation unchanged.
  SaveDialog.initial_dir = FolderText(Ctx().Values.AppDir);
  std::optional<QString> name = Services::Current().SaveFileDialog(SaveDialog);
  if (!name) return std::nullopt;
  SaveDialog.file_name = *name;
  name_confirmed_ = true;
  return name;
}

bool TNotes::SaveTo(const QString& file) {
  // Splitting on '\n' and joining with "\r\n" gives every line in the file a "\r\n" break.
  const QStringList lines = WithLineFeeds(NotesEdit->toPlainText()).split(QChar('\n'));
  const AnsiText text = ToAnsiExactly(lines.join(QStringLiteral("\r\n")));
  if (text.missing) {
    ShowError(QStringLiteral("The notes cannot be saved to %1: the character \"%2\" cannot be "
                             "written in a text file of this system's code page.")
                  .arg(file, *text.missing));
    return false;
  }
  // A name that differs from an existing file's only in letter case is that file. The notes go
  // to the name shown: a symbolic link in its place (one a test's author put in the program's
  // folder) is replaced by the notes file, never written through.
  const std::string path = platform::ResolveCase(QFile::encodeName(file).toStdString());
  const int rc = platform::ReplaceFile(path, text.bytes, platform::TLinkAtEnd::kReplace);
  if (rc != 0) {
    ShowError(QStringLiteral("The notes cannot be saved to %1. %2").arg(file, WriteFailure(rc)));
    return false;
  }
  return true;
}

bool TNotes::AskAndSave() {
  const std::optional<QString> file = AskFileName();
  // NotesSaved is set only after a name is chosen and the write succeeds, so later saves and
  // closes write to that name without asking.
  if (!file || !SaveTo(*file)) return false;
  Ctx().Test.NotesSaved = true;
  return true;
}

void TNotes::NewClick() {
  const std::optional<QString> file = AskFileName();
  // The editor is cleared only after the current text was saved; a cancel or a failed save keeps
  // the text. NotesSaved is not set here.
  if (file && SaveTo(*file)) NotesEdit->clear();
}

void TNotes::OpenClick() {
  OpenDialog.initial_dir = FolderText(Ctx().Values.AppDir);
  const std::optional<QString> file = Services::Current().OpenFileDialog(OpenDialog);
  if (!file) return;
  // Only a regular file up to the bound of a text file is read: a longer one, a folder, a pipe
  // or a device is refused and the editor keeps its text.
  std::string bytes;
  platform::TFileRefusal refusal = platform::TFileRefusal::kNone;
  const int rc =
      platform::ReadRegularFile(QFile::encodeName(*file).toStdString(), kTextFileReadLimit,
                                platform::TLongFile::kRefuse, &bytes, &refusal);
  if (rc != 0) {
    ShowError(QStringLiteral("The notes cannot be read from %1. %2")
                  .arg(*file, ReadFailure(rc, refusal)));
    return;
  }
  // The file's bytes are read as ANSI text and their breaks converted to '\n' before replacing the
  // editor's text.
  NotesEdit->setPlainText(WithLineFeeds(platform::gui::AnsiToQString(bytes)));
  NotesEdit->moveCursor(QTextCursor::Start);
}

void TNotes::SaveClick() {
  // Once the notes were saved, Save writes to the confirmed name without asking; before that it
  // behaves like Save As.
  if (Ctx().Test.NotesSaved) {
    SaveTo(SaveDialog.file_name);
    return;
  }
  AskAndSave();
}

void TNotes::SaveAsClick() { AskAndSave(); }

void TNotes::LeaveNotes() {
  // After a save, leaving writes to the same file without asking. Before any save, it asks for a
  // name only when the editor holds text, so empty notes close without a dialog.
  if (Ctx().Test.NotesSaved) {
    SaveTo(SaveDialog.file_name);
  } else if (!NotesEdit->document()->isEmpty()) {
    AskAndSave();
  }
}

void TNotes::ExitNotesClick() {
  LeaveNotes();
  // hide() does not send a close event, so FormClose does not run LeaveNotes a second time.
  hide();
}

void TNotes::FormClose() { LeaveNotes(); }

void TNotes::CutClick() {
  // The text is copied through CopyClick first, so the clipboard gets '\n' breaks. textCursor()
  // returns a copy with the same selection, and removing through that copy edits the document.
  if (!NotesEdit->textCursor().hasSelection()) return;
  CopyClick();
  NotesEdit->textCursor().removeSelectedText();
}

void TNotes::CopyClick() {
  const QString selected = NotesEdit->textCursor().selectedText();
  if (!selected.isEmpty()) Services::Current().SetClipboardText(WithLineFeeds(selected));
}

void TNotes::PasteClick() {
  const QString text = Services::Current().ClipboardText();
  // Pasted text has its breaks turned into '\n' before insertion, and an empty clipboard inserts
  // nothing.
  if (!text.isEmpty()) NotesEdit->insertPlainText(WithLineFeeds(text));
}

}  // namespace app
