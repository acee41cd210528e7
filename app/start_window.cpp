/*
 * Builds the start window and runs the test's start-up on every activation. The first test
 * definition of the current folder becomes the source of the hidden INI-bound controls, their keys
 * are re-read and the three required numbers are checked. Options and derived numbers then go into
 * the shared start-up values, and the question table is opened with its record count handed to the
 * control form. A step that fails shows a box and quits the program, so each later step may rely
 * on the earlier ones. The logo-row and grey-memo helpers are shared with the other start windows.
 */
#include "app/start_window.h"

#include <QCloseEvent>
#include <QColor>
#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>

#include "app/app_context.h"
#include "app/artwork.h"
#include "app/item_review_window.h"
#include "app/objective_window.h"
#include "app/question_window.h"
#include "app/test_controller.h"
#include "app/test_discovery.h"
#include "app/window_support.h"
#include "engine/memo_file.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace app {
namespace {

using platform::gui::AnsiToQString;
using platform::gui::QStringToAnsi;

// True when `path` names a regular file (a folder, pipe or device of that name is none).
bool FileExists(const std::string& path) {
  platform::TFileStatus st;
  return platform::FileStatus(path, &st) == 0 && st.regular;
}

// Appends a "/" unless one already ends the folder: "/opt/exam" gives "/opt/exam/", and an empty
// folder gives "/".
std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

const char kDisclaimer[] =
    "This practice exam is provided for informational and study purposes only. It is "
    "provided as is, without warranties of any kind, express or implied. There is no "
    "guarantee that results achieved here correlate with results on the actual "
    "certification exam. No part of this practice exam may be reproduced or distributed "
    "without the written permission of its publisher.";

// The images are 89 wide and placed 96 apart, so a row from left 14 puts them at 14, 110 and 206,
// with 7 pixels between each.
void PlaceLogoRow(QLabel* logo1, QLabel* logo2, QLabel* logo3, int left, int top) {
  for (QLabel* logo : {logo1, logo2, logo3}) {
    logo->setGeometry(left, top, 89, 81);
    left += 96;
  }
}

void MakeLogoRow(QWidget* parent, int left, int top, QLabel*& logo1, QLabel*& logo2,
                 QLabel*& logo3) {
  logo1 = new QLabel(parent);
  logo2 = new QLabel(parent);
  logo3 = new QLabel(parent);
  logo1->setObjectName("Logo1");
  logo2->setObjectName("Logo2");
  logo3->setObjectName("Logo3");
  for (QLabel* logo : {logo1, logo2, logo3}) logo->setAlignment(Qt::AlignCenter);
  PlaceLogoRow(logo1, logo2, logo3, left, top);
}

QTextEdit* MakeGreyMemo(QWidget* parent, const char* name, const QRect& place) {
  auto* memo = new QTextEdit(parent);
  memo->setObjectName(name);
  memo->setGeometry(place);
  memo->setReadOnly(true);
  memo->setAcceptRichText(false);
  platform::gui::WrapLongRunsAnywhere(memo->document());
  QPalette grey = memo->palette();
  grey.setColor(QPalette::Base, QColor(0xc0, 0xc0, 0xc0));
  memo->setPalette(grey);
  return memo;
}

void LoadLogos(const std::string& folder, QLabel* logo1, QLabel* logo2, QLabel* logo3) {
  const std::pair<const char*, QLabel*> logos[] = {
      {"Logo1.bmp", logo1}, {"Logo2.bmp", logo2}, {"Logo3.bmp", logo3}};
  // Each of the three files is tried on its own, so a missing Logo2 still leaves Logo1 and Logo3
  // shown.
  for (const auto& [file, image] : logos) {
    const std::string path = platform::ResolveCase(WithSeparator(folder) + file);
    // Only a regular file is loaded: a pipe in a logo's place would hold the window forever.
    QPixmap bitmap;
    // Loading as "BMP" accepts only bitmap data; any failure clears the image, so a logo from an
    // earlier folder never stays on screen.
    if (FileExists(path) && bitmap.load(QString::fromLocal8Bit(path), "BMP")) {
      image->setPixmap(bitmap);
    } else {
      image->clear();
    }
  }
}

// Every hidden INI-bound control reads from TestIni, whose file is set only in DiscoverTest, so
// none reads a key before the first activation.
TStartUp::TStartUp() : FormActivation(this) {
  SetStartFrame(this, "StartUp");

  const TLogoPanel logo = MakeLogoPanel(this);
  LogoPanel = logo.LogoPanel;
  LogoFrame = logo.LogoFrame;
  LogoImage = logo.LogoImage;

  TestNameBox = new QGroupBox(this);
  TestNameBox->setObjectName("TestNameBox");
  TestNameBox->setGeometry(8, 112, 305, 311);
  BannerImage = MakeStartBanner(TestNameBox, {14, 24, 281, 178});
  MakeLogoRow(TestNameBox, 14, 210, Logo1, Logo2, Logo3);

  DisclaimerBox = new QGroupBox(this);
  DisclaimerBox->setObjectName("DisclaimerBox");
  DisclaimerBox->setGeometry(321, 8, 300, 375);
  DisclaimerText = MakeGreyMemo(DisclaimerBox, "DisclaimerText", QRect(10, 18, 280, 347));
  DisclaimerText->setPlainText(kDisclaimer);

  ExitBtn = MakeButton(this, "ExitBtn", "E&xit", {321, 394, 89, 29});
  NextBtn = MakeButton(this, "NextBtn", "&Next", {532, 394, 89, 29});
  NextBtn->setDefault(true);
  platform::gui::GuardedConnect(NextBtn, &QPushButton::clicked, this, &TStartUp::NextBtnClick);
  platform::gui::GuardedConnect(ExitBtn, &QPushButton::clicked, this, &TStartUp::ExitBtnClick);

  TestFileList = new TFileListBox(this);
  TestFileList->setObjectName("TestFileList");
  TestFileList->hide();
  FolderList = new TDirectoryListBox(this);
  FolderList->setObjectName("FolderList");
  FolderList->hide();
  DriveList = new TDriveComboBox(this);
  DriveList->setObjectName("DriveList");
  DriveList->hide();

  TestIni.SetUseAppDir(true);
  TestNameLabel = new components::TVexaLabel(this);
  TestNameLabel->setObjectName("TestNameLabel");
  TestNameLabel->setText("VexaLabel1");  // the starting text
  TestNameLabel->SetINISource(&TestIni);
  TestNameLabel->SetINISection(kTestInfo);
  TestNameLabel->SetINIItem("Test Name");
  TestNameLabel->hide();
  NumberOfQuestionsEdit = HiddenEdit(this, "NumberOfQuestionsEdit", "VexaEdit1", kTestInfo,
                                     "Number of Questions", &TestIni);
  TimeLimitEdit = HiddenEdit(this, "TimeLimitEdit", "VexaEdit2", kTestInfo, "Time Limit", &TestIni);
  PassingScoreEdit =
      HiddenEdit(this, "PassingScoreEdit", "VexaEdit3", kTestInfo, "Passing Score", &TestIni);
  ShowChapterEdit =
      HiddenEdit(this, "ShowChapterEdit", "VexaEdit4", kMenuOptions, "Show Chapter", &TestIni);
  ShowLinksEdit =
      HiddenEdit(this, "ShowLinksEdit", "VexaShowLinks", kMenuOptions, "Show Links", &TestIni);
  BookFormatEdit = HiddenEdit(this, "BookFormatEdit", "VexaEdit5", kBookFormat, "Format", &TestIni);
  WriteScoresEdit =
      HiddenEdit(this, "WriteScoresEdit", "VexaEdit6", kMenuOptions, "Write Scores", &TestIni);
}

void TStartUp::FormCreate() {
  CentreOnScreen(this);
  // A folder list names its folder without the final separator (the root excepted).
  std::string here = platform::CurrentDir();
  // For example, "/opt/exam/" becomes "/opt/exam", while the root "/" has size 1 and is kept.
  if (here.size() > 1) here.pop_back();
  FolderList->Directory = here;
  TestFileList->Directory = here;
  // The file list is refreshed for the new folder here, so DiscoverTest sees this folder's test
  // definitions when the window is activated.
  TestFileList->Update();
}

void TStartUp::FormShow() { LoadLogos(TestFileList->Directory, Logo1, Logo2, Logo3); }

void TStartUp::FormActivate() {
  // The result of OpenQuestionTable is not needed, since nothing follows it.
  if (!DiscoverTest()) return;
  if (!ReadTestDefinition()) return;
  OpenQuestionTable();
}

bool TStartUp::DiscoverTest() {
  if (TestFileList->Files().empty()) {
    QuitForMissingFiles();
    return false;
  }
  // When the folder holds several definitions, the first in list order wins. The bare name is kept
  // for the derived table name and for the error messages.
  ini_name_ = TestFileList->Files().front();
  TestIni.SetFileName(ini_name_);
  return true;
}

bool TStartUp::ReadTestDefinition() {
  ReadTestName();
  RereadKeys();
  // The check comes before anything is stored, so a bad definition leaves the start-up values of
  // the previous activation untouched. It is also why StoreNumbers may dereference WholeNumber's
  // results.
  if (!CheckRequiredNumbers()) return false;
  StoreOptions();
  ShowReferencesButton();
  StoreNumbers();
  BeforeTimeLabel();
  SetTimeLabel();
  return true;
}

void TStartUp::ReadTestName() {
  TestNameLabel->ReadINI();
  TestNameBox->setTitle(platform::gui::DataCaption(TestNameLabel->Caption()));
}

void TStartUp::RereadKeys() {
  for (components::TVexaEdit* edit :
       {NumberOfQuestionsEdit, TimeLimitEdit, PassingScoreEdit, ShowChapterEdit, BookFormatEdit,
        WriteScoresEdit, ShowLinksEdit}) {
    edit->ReadINI();
  }
}

std::vector<components::TVexaEdit*> TStartUp::RequiredNumberEdits() {
  return {NumberOfQuestionsEdit, TimeLimitEdit, PassingScoreEdit};
}

bool TStartUp::CheckRequiredNumbers() {
  for (components::TVexaEdit* edit : RequiredNumberEdits()) {
    if (!WholeNumber(QStringToAnsi(edit->text()))) {
      // The message names the offending key, taken from the edit itself, together with the
      // definition file.
      QuitWithMessage(BadNumberMessage(std::string(edit->INIItem()), ini_name_));
      return false;
    }
  }
  return true;
}

void TStartUp::StoreOptions() {
  TStartUpValues& v = Ctx().Values;
  v.WriteScores = QStringToAnsi(WriteScoresEdit->text());
  v.BookFormatValue = QStringToAnsi(BookFormatEdit->text());
  v.ShowChapter = QStringToAnsi(ShowChapterEdit->text());
  v.ShowLinks = QStringToAnsi(ShowLinksEdit->text());
}

void TStartUp::ShowReferencesButton() {
  const TStartUpValues& v = Ctx().Values;
  // Only the exact text "1" in either option shows the button; "true", "yes" or a blank hides it.
  Ctx().Questions->ShowRefsBtn->setVisible(v.ShowChapter == "1" || v.ShowLinks == "1");
}

void TStartUp::StoreNumbers() {
  TStartUpValues& v = Ctx().Values;
  // AppDir gets back the final "/" that FormCreate took off the folder list's name.
  v.AppDir = WithSeparator(FolderList->Directory);
  v.PassingPercent = PassingPercentFor(*WholeNumber(QStringToAnsi(PassingScoreEdit->text())));
  v.MinutesLeft = CountdownMinutes(*WholeNumber(QStringToAnsi(TimeLimitEdit->text())));
}

void TStartUp::SetTimeLabel() {
  Ctx().ItemReview->TimeLabel->setText(
      QString("Time Remaining: %1 minutes").arg(Ctx().Values.MinutesLeft));
}

bool TStartUp::OpenQuestionTable() {
  TStartUpValues& v = Ctx().Values;
  v.DbfName = QuestionTableName(ini_name_);
  v.BookFile = BookFileName(v.DbfName, v.BookFormatValue);
  // The table is looked up in the current folder, not in AppDir. Checking that it exists first
  // means a missing table ends with the same missing-files box as a missing definition.
  const std::string table = platform::ResolveCase(platform::CurrentDir() + v.DbfName);
  if (!FileExists(table)) {
    QuitForMissingFiles();
    return false;
  }
  components::TWenDbf& dbf = *Ctx().Questions->QuestionTable;
  try {
    dbf.SetDbfFileName(v.DbfName);
    // SetDbfFileName comes before SetActive, so the table opened is the one derived from this
    // definition.
    dbf.SetActive(true);
  } catch (const std::exception& error) {
    // A table the windows cannot show (a field they bind missing or of another type): no test
    // can run on it, so the program ends after the error, as for a missing table.
    platform::gui::ShowHandlerException(error);
    platform::gui::Services::Current().Quit();
    return false;
  }
  // A memo reference past the end of the memo file (a file cut short) would halt the program
  // when its question comes up: the bank is refused now, before any test, as a bad table is.
  engine::TMemoRefPastEnd damaged;
  if (dbf.FindMemoRefPastEnd(&damaged)) {
    QuitWithMessage(DamagedMemoMessage(damaged.MemoName, damaged.Field, damaged.RecNo));
    return false;
  }
  // TotalQuestions holds the number of records in the bank, not the number of questions asked on
  // the test.
  Ctx().ControlForm->TotalQuestions->setText(QString::number(dbf.RecCount()));
  return true;
}

void TStartUp::QuitForMissingFiles() {
  QuitWithMessage("Required files cannot be found. Quitting application.");
}

void TStartUp::QuitWithMessage(const std::string& text) {
  // The box is shown with this window as its parent before Quit is called.
  platform::gui::Services::Current().ShowMessage(AnsiToQString(text), this);
  platform::gui::Services::Current().Quit();
}

void TStartUp::NextBtnClick() {
  Ctx().Disclaimer->show();
  hide();
}

void TStartUp::ExitBtnClick() { platform::gui::Services::Current().Quit(); }

void TStartUp::FormClose() { platform::gui::Services::Current().Quit(); }

void TStartUp::closeEvent(QCloseEvent* event) {
  HandleCloseEvent(event, [this] { FormClose(); });
}

void TStartUp::keyPressEvent(QKeyEvent* event) {
  // Escape is refused, since QDialog would otherwise reject the dialog and hide it; every other
  // key goes on to QDialog.
  if (RefuseEscape(event)) return;
  QDialog::keyPressEvent(event);
}

}  // namespace app
