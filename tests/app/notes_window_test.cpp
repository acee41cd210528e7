// The notes window with scripted dialogs: the default name, silent saves to the name
// confirmed last, cancelled dialogs, New, leaving the window, failed saves and opens, what Open
// reads, a link in the notes file's place, and the clipboard through the services. Under the Xvfb
// fixture: its screenshot.
#include "app/notes_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/window_support.h"
#include "tests/app/app_fixture.h"
#include "tests/support/fifo.h"
#include "tests/support/qt_test_main.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

using platform::gui::TestServices;

class NotesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    CreateWindows();
    context_->Values.DbfName = "AB12345.dbf";
    context_->Values.AppDir = folder();
    notes_ = context_->Notes;
    ASSERT_TRUE(ShowAndActivate(notes_));
  }

  // The notes file `name` in the program's folder: its bytes, or nothing when it is missing.
  std::optional<std::string> NotesFile(const std::string& name) {
    if (!std::filesystem::exists(folder() + name)) return std::nullopt;
    return ReadFileBytes(folder() + name);
  }
  QString Path(const std::string& name) { return QString::fromStdString(folder() + name); }
  size_t SaveDialogs() { return services_->CallsOf("SaveDialog").size(); }
  bool Saved() { return context_->Test.NotesSaved; }

  app::TNotes* notes_ = nullptr;
};

TEST_F(NotesTest, TheWindowItsMenusAndItsPlace) {
  EXPECT_EQ(notes_->windowTitle(), "Notes");
  EXPECT_EQ(notes_->size(), QSize(637, 458));
  EXPECT_EQ(notes_->NotesEdit->geometry().bottom(), 457) << "the editor fills the window";
  EXPECT_GT(notes_->NotesEdit->geometry().top(), 0) << "below the menu bar";
  struct Item {
    QAction* action;
    const char* caption;
    const char* shortcut;
  } items[] = {
      {notes_->New, "&New", ""},
      {notes_->Open, "&Open", ""},
      {notes_->Save, "&Save", ""},
      {notes_->SaveAs, "Save &As", ""},
      {notes_->ExitNotes, "E&xit Notes", ""},
      {notes_->Cut, "Cut", "Ctrl+X"},
      {notes_->Copy, "Copy", "Ctrl+C"},
      {notes_->Paste, "Paste", "Ctrl+V"},
  };
  for (const Item& item : items) {
    EXPECT_EQ(item.action->text(), item.caption);
    EXPECT_EQ(item.action->shortcut().toString(), item.shortcut) << item.caption;
  }
  EXPECT_EQ(notes_->FileMenu->title(), "&File");
  EXPECT_EQ(notes_->EditMenu->title(), "&Edit");
  const QRect screen = notes_->screen()->geometry();
  EXPECT_EQ(notes_->pos(), screen.topLeft() + app::CentredPosition(screen.size(), notes_->size()));
}

TEST_F(NotesTest, TheFirstSaveOffersTheDefaultNameAndTheSecondIsSilent) {
  notes_->NotesEdit->setPlainText("a\nb");
  services_->AnswerSaveDialog(Path("notes12345.txt"));
  notes_->SaveClick();
  const auto dialogs = services_->CallsOf("SaveDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].args, (QStringList{"Velkor Notes", "text files|*.txt", ".txt",
                                          QString::fromStdString(folder()), "notes12345.txt"}));
  EXPECT_EQ(NotesFile("notes12345.txt"), "a\r\nb");
  EXPECT_TRUE(Saved());
  notes_->NotesEdit->setPlainText(QString::fromUtf8("a\nb\n\xc3\xa9"));
  notes_->SaveClick();
  EXPECT_EQ(SaveDialogs(), 1u) << "no dialog the second time";
  EXPECT_EQ(NotesFile("notes12345.txt"), "a\r\nb\r\n\xE9");
}

TEST_F(NotesTest, ACancelledDialogChangesNothing) {
  notes_->NotesEdit->setPlainText("kept");
  services_->AnswerSaveDialog(std::nullopt);  // Save
  services_->AnswerSaveDialog(std::nullopt);  // Save again: asks again
  services_->AnswerSaveDialog(std::nullopt);  // Save As
  services_->AnswerSaveDialog(std::nullopt);  // New
  services_->AnswerOpenDialog(std::nullopt);  // Open
  notes_->SaveClick();
  notes_->SaveClick();
  notes_->SaveAsClick();
  notes_->NewClick();
  notes_->OpenClick();
  EXPECT_EQ(SaveDialogs(), 4u);
  EXPECT_FALSE(Saved());
  EXPECT_EQ(notes_->NotesEdit->toPlainText(), "kept");
  EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

TEST_F(NotesTest, NewSavesTheOldTextAndStartsEmptyLeavingNotesSavedAlone) {
  notes_->NotesEdit->setPlainText("old");
  services_->AnswerSaveDialog(Path("old.txt"));
  notes_->NewClick();
  EXPECT_EQ(NotesFile("old.txt"), "old");
  EXPECT_TRUE(notes_->NotesEdit->toPlainText().isEmpty());
  EXPECT_FALSE(Saved());
}

TEST_F(NotesTest, LeavingTheWindow) {
  // Empty and never saved: nothing is asked or written.
  notes_->ExitNotesClick();
  EXPECT_TRUE(notes_->isHidden());
  EXPECT_EQ(SaveDialogs(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(folder()));

  // With text: the dialog, the save; later leavings save without asking, closing too.
  ASSERT_TRUE(ShowAndActivate(notes_));
  notes_->NotesEdit->setPlainText("first");
  services_->AnswerSaveDialog(Path("notes12345.txt"));
  notes_->ExitNotesClick();
  EXPECT_TRUE(notes_->isHidden());
  EXPECT_EQ(NotesFile("notes12345.txt"), "first");
  EXPECT_TRUE(Saved());
  ASSERT_TRUE(ShowAndActivate(notes_));
  notes_->NotesEdit->setPlainText("second");
  notes_->close();
  EXPECT_TRUE(notes_->isHidden());
  EXPECT_EQ(NotesFile("notes12345.txt"), "second");
  EXPECT_EQ(SaveDialogs(), 1u);
  EXPECT_EQ(notes_->NotesEdit->toPlainText(), "second") << "the text survives hiding";
}

// Activation proposes the default name only until a name was confirmed: a silent save goes to
// the file chosen last, never over the default one.
TEST_F(NotesTest, SaveAfterSaveAsAndAnotherShowGoesToTheFileChosen) {
  notes_->NotesEdit->setPlainText("mine");
  services_->AnswerSaveDialog(Path("other.txt"));
  notes_->SaveAsClick();
  notes_->hide();
  ASSERT_TRUE(ShowAndActivate(notes_));
  notes_->NotesEdit->setPlainText("mine, later");
  notes_->SaveClick();
  EXPECT_EQ(NotesFile("other.txt"), "mine, later");
  EXPECT_EQ(NotesFile("notes12345.txt"), std::nullopt);
  services_->AnswerSaveDialog(std::nullopt);
  notes_->SaveAsClick();
  EXPECT_EQ(services_->CallsOf("SaveDialog").back().args[4], Path("other.txt"));
}

TEST_F(NotesTest, AFailedSaveSaysWhichFileAndChangesNothing) {
  WriteFileBytes(folder() + "plain", "a file, not a folder");
  const QString bad = Path("plain/notes.txt");
  notes_->NotesEdit->setPlainText("text");
  services_->AnswerSaveDialog(bad);
  services_->AnswerBox(platform::kResultOk, bad);
  notes_->SaveClick();
  EXPECT_FALSE(Saved());
  services_->AnswerSaveDialog(bad);
  services_->AnswerBox(platform::kResultOk, bad);
  notes_->NewClick();
  EXPECT_EQ(notes_->NotesEdit->toPlainText(), "text") << "New empties only after its save";

  // A character the ANSI code page lacks stops the save, named in the box.
  notes_->NotesEdit->setPlainText(QString::fromUtf8("a \xe4\xb8\xad b"));
  services_->AnswerSaveDialog(Path("notes12345.txt"));
  services_->AnswerBox(platform::kResultOk, QString::fromUtf8("\"\xe4\xb8\xad\""));
  notes_->SaveClick();
  EXPECT_FALSE(Saved());
  EXPECT_EQ(NotesFile("notes12345.txt"), std::nullopt);
  EXPECT_EQ(services_->CallsOf("MessageBox").size(), 3u);
}

TEST_F(NotesTest, OpenReplacesTheTextOrSaysItCannotRead) {
  WriteFileBytes(folder() + "old.txt", "x\r\ny \xE9\r\n");
  notes_->NotesEdit->setPlainText("before");
  services_->AnswerOpenDialog(Path("old.txt"));
  notes_->OpenClick();
  const auto dialogs = services_->CallsOf("OpenDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].args[1], "text files|*.txt");
  EXPECT_EQ(dialogs[0].args[3], QString::fromStdString(folder()));
  EXPECT_EQ(notes_->NotesEdit->toPlainText(), QString::fromUtf8("x\ny \xc3\xa9\n"));
  EXPECT_FALSE(notes_->NotesEdit->textCursor().hasSelection());
}

// Open reads a regular file of up to 1 MiB; a longer one, a folder or a pipe (not waited on)
// gets one box saying why, and the editor keeps its text.
TEST_F(NotesTest, OpenReadsOnlyARegularFileUpToTheBound) {
  std::string full;
  for (int line = 0; full.size() < app::kTextFileReadLimit; ++line) {
    full += "line " + std::to_string(line) + "\n";
  }
  full.resize(app::kTextFileReadLimit);
  WriteFileBytes(folder() + "full.txt", full);
  WriteFileBytes(folder() + "long.txt", full + "x");
  std::filesystem::create_directory(folder() + "folder.txt");
  ASSERT_TRUE(MakeFifo(folder() + "pipe.txt"));

  services_->AnswerOpenDialog(Path("full.txt"));
  notes_->OpenClick();
  EXPECT_EQ(notes_->NotesEdit->toPlainText().size(), static_cast<qsizetype>(full.size()));
  EXPECT_TRUE(notes_->NotesEdit->toPlainText().startsWith("line 0\nline 1\n"));

  const struct {
    const char* name;
    const char* why;
  } refused[] = {{"long.txt", "The file is larger than 1\u00a0MiB."},
                 {"folder.txt", "It is a folder, a pipe or a device, not a text file."},
                 {"pipe.txt", "It is a folder, a pipe or a device, not a text file."}};
  size_t boxes = services_->CallsOf("MessageBox").size();
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    notes_->NotesEdit->setPlainText("kept");
    services_->AnswerOpenDialog(Path(c.name));
    services_->AnswerBox(
        platform::kResultOk,
        QStringLiteral("The notes cannot be read from %1. %2").arg(Path(c.name), c.why));
    EXPECT_TRUE(ReturnsWithoutAWriter(folder() + "pipe.txt", [&] { notes_->OpenClick(); }));
    EXPECT_EQ(notes_->NotesEdit->toPlainText(), "kept");
    EXPECT_EQ(services_->CallsOf("MessageBox").size(), ++boxes) << "one box";
  }
  EXPECT_TRUE(services_->ScriptDone());
}

// A link in the notes file's place, as a test's author may plant one, is replaced by the notes
// file: the file it leads to stays as it was, and a file it names that does not exist is not
// made. The first save goes through the dialog, the second writes silently.
TEST_F(NotesTest, ALinkInTheNotesFilesPlaceIsReplacedNeverWrittenThrough) {
  TempDir elsewhere;
  WriteFileBytes(elsewhere / "theirs.txt", "theirs");
  const std::string notes = folder() + "notes12345.txt";
  ASSERT_EQ(::symlink((elsewhere / "theirs.txt").c_str(), notes.c_str()), 0);
  notes_->NotesEdit->setPlainText("mine");
  services_->AnswerSaveDialog(Path("notes12345.txt"));
  notes_->SaveClick();
  ASSERT_TRUE(Saved());
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(notes)));
  EXPECT_EQ(NotesFile("notes12345.txt"), "mine");
  EXPECT_EQ(ReadFileBytes(elsewhere / "theirs.txt"), "theirs");

  std::filesystem::remove(notes);
  ASSERT_EQ(::symlink((elsewhere / "made.txt").c_str(), notes.c_str()), 0);
  notes_->NotesEdit->setPlainText("mine, later");
  notes_->SaveClick();
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(notes)));
  EXPECT_EQ(NotesFile("notes12345.txt"), "mine, later");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(elsewhere / "made.txt")));
  EXPECT_EQ(ReadFileBytes(elsewhere / "theirs.txt"), "theirs");
  EXPECT_EQ(SaveDialogs(), 1u);
}

TEST_F(NotesTest, CutCopyAndPasteGoThroughTheServicesClipboard) {
  notes_->NotesEdit->setPlainText("one two");
  QTextCursor cursor = notes_->NotesEdit->textCursor();
  cursor.setPosition(4);
  cursor.setPosition(7, QTextCursor::KeepAnchor);
  notes_->NotesEdit->setTextCursor(cursor);
  QTest::keyClick(notes_->NotesEdit, Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(services_->CallsOf("SetClipboard").size(), 1u) << "the key copies once";
  EXPECT_EQ(services_->CallsOf("SetClipboard")[0].args[0], "two");
  notes_->CutClick();
  EXPECT_EQ(notes_->NotesEdit->toPlainText(), "one ");
  notes_->PasteClick();
  QTest::keyClick(notes_->NotesEdit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(notes_->NotesEdit->toPlainText(), "one twotwo");
  EXPECT_EQ(services_->CallsOf("Clipboard").size(), 2u);
}

class X11NotesTest : public NotesTest {};

TEST_F(X11NotesTest, Screenshot) {
  notes_->NotesEdit->setPlainText(
      "Subnetting: practise /27 and /28 masks.\nReview the OSI layers.");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(notes_));
  QCoreApplication::processEvents();
  EXPECT_TRUE(
      notes_->grab().toImage().save(QString::fromStdString(ArtefactDir() + "app_notes.png")));
}

}  // namespace
}  // namespace testing_support
