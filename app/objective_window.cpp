/*
 * Builds and runs the objective selection window. The constructor lays out the check-box list of
 * objectives, the two option entries and some hidden INI-bound controls, and FormCreate binds
 * those hidden controls to the start window's test INI source. Each activation reads the
 * objectives and the two options from that source into the visible list and entries, checking all
 * objectives or only those the program's arguments number. Start Test validates the selection and
 * the question count, seeds the controller from the test definition, has it build the test and
 * moves the question table to the first item's record before hiding the window. Closing the window
 * shows the start window again.
 */
#include "app/objective_window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/artwork.h"
#include "app/question_window.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "app/test_discovery.h"
#include "app/window_support.h"
#include "engine/numerics.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace app {
namespace {

using platform::gui::AnsiToQString;
using platform::gui::QStringToAnsi;

// Joined with line feeds into the instructions memo, which does not wrap, so each string is one
// visible line and the empty string leaves a blank line between the two paragraphs.
const char* const kInstructions[] = {
    "Select the objectives you wish to ", "cover by checking or unchecking ",
    "items in the list at left. ",        "",
    "Optionally, you can override the ",  "default time limit and number of ",
    "questions by entering new values ",  "in the fields above. To start the ",
    "test press the button below."};

// Texts here are ANSI literals, converted before the services show them, with `owner` passed
// along.
void ShowBox(const char* text, QWidget* owner) {
  platform::gui::Services::Current().ShowMessage(AnsiToQString(text), owner);
}

}  // namespace

void TClickEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  // The base handler runs first, so the caret is already placed when OnClick runs; only a left
  // button released inside the edit counts, so a press that is dragged outside and released there
  // raises nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      OnClick) {
    platform::gui::RunGuarded(OnClick);
  }
}

TObjectiveWindow::TObjectiveWindow() {
  SetStartFrame(this, "Disclaimer");

  // The header pictures of the start window.
  const TLogoPanel logo = MakeLogoPanel(this);
  LogoPanel = logo.LogoPanel;
  LogoFrame = logo.LogoFrame;
  LogoImage = logo.LogoImage;
  BannerImage = MakeStartBanner(this, {321, 8, 300, 98});
  Logo1 = new QLabel(this);
  Logo2 = new QLabel(this);
  Logo3 = new QLabel(this);
  for (QLabel* logo : {Logo1, Logo2, Logo3}) logo->hide();

  ObjectivesBox = new QGroupBox("Select objectives to be covered by this practice exam: ", this);
  ObjectivesBox->setObjectName("ObjectivesBox");
  ObjectivesBox->setGeometry(8, 112, 357, 290);
  ObjectiveList = new components::TrsListBox(ObjectivesBox);
  ObjectiveList->setObjectName("ObjectiveList");
  ObjectiveList->setGeometry(10, 20, 337, 226);
  ObjectiveList->SetListStyle(components::TrsListBox::TListStyle::lsCheckbox);
  ObjectiveList->SetAutoCheck(true);
  ObjectiveList->SetSeparators(components::TrsListBox::TSepStyle::spNone);
  ObjectiveList->SetItemHeight(16);
  ObjectiveList->SetHorzScrollBar(false);
  ObjectiveList->Loaded();
  ObjectiveList->OnClick = [this](components::TrsListBox*) { ObjectiveListClick(); };
  SelectAllBtn = MakeButton(ObjectivesBox, "SelectAllBtn", "Select &All", {10, 254, 100, 26});
  SelectNoneBtn = MakeButton(ObjectivesBox, "SelectNoneBtn", "Select &None", {116, 254, 100, 26});

  OptionsBox = new QGroupBox("Options", this);
  OptionsBox->setObjectName("OptionsBox");
  OptionsBox->setGeometry(373, 112, 248, 78);
  NumberOfQuestionsLabel = new QLabel("Number of Questions:", OptionsBox);
  NumberOfQuestionsLabel->setGeometry(10, 24, 140, 16);
  TimeLimitLabel = new QLabel("Time Limit (minutes):", OptionsBox);
  TimeLimitLabel->setGeometry(10, 50, 140, 16);
  // These texts stand only until the first activation, when ReadOptions replaces them with the
  // test definition's values.
  NumberOfQuestions = new TClickEdit("100", OptionsBox);
  NumberOfQuestions->setObjectName("NumberOfQuestions");
  NumberOfQuestions->setGeometry(160, 21, 76, 21);
  TotalTime = new TClickEdit("120", OptionsBox);
  TotalTime->setObjectName("TotalTime");
  TotalTime->setGeometry(160, 47, 76, 21);
  NumberOfQuestions->OnClick = [this] { NumberOfQuestionsClick(); };
  TotalTime->OnClick = [this] { TotalTimeClick(); };

  InstructionsBox = new QGroupBox("Instructions", this);
  InstructionsBox->setObjectName("InstructionsBox");
  InstructionsBox->setGeometry(373, 196, 248, 168);
  InstructionsText = MakeGreyMemo(InstructionsBox, "InstructionsText", QRect(8, 18, 232, 142));
  InstructionsText->setLineWrapMode(QTextEdit::NoWrap);
  QStringList instructions;
  for (const char* line : kInstructions) instructions << line;
  InstructionsText->setPlainText(instructions.join('\n'));

  NextBtn = MakeButton(this, "NextBtn", "&Start Test", {511, 372, 110, 30});
  NextBtn->setDefault(true);

  StatusLine = new TStatusBar(this);
  StatusLine->setObjectName("StatusLine");
  StatusLine->setGeometry(0, 412, 629, 19);

  IniObjectiveList = HiddenObjectiveList(this, "IniObjectiveList");
  NumberOfQuestionsEdit =
      HiddenEdit(this, "NumberOfQuestionsEdit", "VexaEdit1", kTestInfo, "Number of Questions");
  TimeLimitEdit = HiddenEdit(this, "TimeLimitEdit", "VexaEdit2", kTestInfo, "Time Limit");
  TestName = new QLabel(this);
  TestName->setObjectName("TestName");
  TestName->setTextFormat(Qt::PlainText);  // the test's name
  TestName->hide();

  using platform::gui::GuardedConnect;
  GuardedConnect(SelectAllBtn, &QPushButton::clicked, this, &TObjectiveWindow::SelectAllBtnClick);
  GuardedConnect(SelectNoneBtn, &QPushButton::clicked, this, &TObjectiveWindow::SelectNoneBtnClick);
  GuardedConnect(NextBtn, &QPushButton::clicked, this, &TObjectiveWindow::NextBtnClick);
}

void TObjectiveWindow::FormCreate() {
  CentreOnScreen(this);
  // The same source serves all three hidden controls, so every ReadINI in FormActivate and
  // ReadOptions reads the file the start window's test INI names at that moment.
  components::TVexaSource* source = &Ctx().StartUp->TestIni;
  IniObjectiveList->SetINISource(source);
  NumberOfQuestionsEdit->SetINISource(source);
  TimeLimitEdit->SetINISource(source);
}

void TObjectiveWindow::FormActivate() {
  TAppContext& ctx = Ctx();
  // The test name the start window's group box shows (its title holds it with "&" doubled).
  TestName->setText(ctx.StartUp->TestNameLabel->Caption());
  IniObjectiveList->ReadINI();
  std::vector<std::string> lines;
  for (const QString& line : IniObjectiveList->Items()) lines.push_back(QStringToAnsi(line));
  ObjectiveList->SetItems(lines);
  // Every activation starts again from all objectives checked, so checks the user changed before
  // leaving the window are not kept.
  ObjectiveList->CheckAll();
  ReadOptions();
  if (!ctx.Arguments.isEmpty()) {
    ObjectiveList->UncheckAll();
    // An argument that names no line (no whole number, 0 or below) is passed over, as one
    // above the line count is: the arguments are applied again at every activation, so a box
    // about them would come back each time the user returns to this window.
    for (const QString& argument : ctx.Arguments) {
      const std::optional<int> number = WholeNumber(QStringToAnsi(argument));
      if (number && *number >= 1) ObjectiveList->SetChecked(*number - 1, true);
    }
  }
}

void TObjectiveWindow::ReadOptions() {
  NumberOfQuestionsEdit->ReadINI();
  TimeLimitEdit->ReadINI();
  NumberOfQuestions->setText(NumberOfQuestionsEdit->text());
  TotalTime->setText(TimeLimitEdit->text());
}

void TObjectiveWindow::SelectAllBtnClick() { ObjectiveList->CheckAll(); }

void TObjectiveWindow::SelectNoneBtnClick() { ObjectiveList->UncheckAll(); }

// Auto-check toggles the clicked line's mark; clearing the item index afterwards means that no
// line stays selected, only the check marks.
void TObjectiveWindow::ObjectiveListClick() { ObjectiveList->SetItemIndex(-1); }

// Selecting the whole entry after the click means that typing replaces the value rather than
// inserting into it.
void TObjectiveWindow::NumberOfQuestionsClick() { NumberOfQuestions->selectAll(); }

void TObjectiveWindow::TotalTimeClick() { TotalTime->selectAll(); }

void TObjectiveWindow::NextBtnClick() {
  TAppContext& ctx = Ctx();
  // Lines 1 to 29, then line 0: only the first 30 objectives take part.
  bool any = false;
  for (int line = 1; line <= 29 && !any; ++line) any = ObjectiveList->Checked(line);
  if (!any && !ObjectiveList->Checked(0)) {
    ShowBox("You must select at least one objective to test on.", this);
    return;
  }
  // The entries are converted before anything changes.
  const int32_t minutes = StrToInt(TotalTime->text());
  // Only the question count is checked here; the minutes go to CountdownMinutes as they were
  // converted.
  if (StrToInt(NumberOfQuestions->text()) < 1) {
    ShowBox("The number of questions must be at least 1.", this);
    return;
  }

  // The hourglass is restored in this block only when a step throws, and the exception then goes
  // on to the caller.
  THourglass::Set();
  TControlForm& control = *ctx.ControlForm;
  try {
    ctx.Values.MinutesLeft = CountdownMinutes(minutes);
    control.TestDefinitionSource.SetFileName(ctx.StartUp->TestIni.FileName());
    control.OnTest->ReadINI();
    control.ResetAnswerLists();
    // Clamps the definition's count to TotalQuestions as it stands before the next lines set that
    // from the table: with OnTest at 120 and TotalQuestions at 100, OnTest becomes 100.
    if (StrToInt(control.OnTest->text()) > StrToInt(control.TotalQuestions->text())) {
      control.OnTest->setText(control.TotalQuestions->text());
    }
    components::TWenDbf& table = *ctx.Questions->QuestionTable;
    control.TotalQuestions->setText(QString::number(table.RecCount()));
    // The points follow the test definition's count; a count of 0 has none.
    control.SetPointsPerQuestion(StrToInt(control.OnTest->text()));
    // On failure the window stays shown, and CurrentItem and the table position are left as they
    // were.
    if (!control.BuildTest()) return;
  } catch (...) {
    THourglass::Restore();
    throw;
  }

  // Item numbers start at 1: RecordNo[1] holds the first item's record number as text, and the
  // table moves there before the window hides.
  control.AllObjectives->ReadINI();
  ctx.Test.CurrentItem = 1;
  ctx.Questions->QuestionTable->Go(StrToInt(control.RecordNo[1]));
  hide();
}

void TObjectiveWindow::FormClose() { Ctx().StartUp->show(); }

void TObjectiveWindow::closeEvent(QCloseEvent* event) {
  HandleCloseEvent(event, [this] { FormClose(); });
}

}  // namespace app
