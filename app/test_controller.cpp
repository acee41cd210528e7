/*
 * Holds the hidden state of a run and drives both its ends. BuildTest draws the questions through
 * the selector, keeps each drawn record number, reads that record's correct letters through check
 * boxes bound to the question table, and then shows the question window. GradeTest counts
 * questions and right answers per objective from the parallel lists, fills the objective analysis,
 * and sets the score, its gauge and the grade on the results window. The lists keep a placeholder
 * in slot 0, so entry i belongs to question i. FormCreate binds the check boxes and must have run
 * before BuildTest reads them.
 */
#include "app/test_controller.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "app/app_context.h"
#include "app/building_test_dlg.h"
#include "app/item_review_window.h"
#include "app/question_selector.h"
#include "app/question_window.h"
#include "app/results_window.h"
#include "app/start_window.h"
#include "app/window_support.h"
#include "engine/numerics.h"
#include "engine/utils.h"
#include "platform/gui/activation.h"
#include "platform/gui/text.h"

namespace app {
namespace {

// The box stores "true" and "false" as its checked and unchecked values; it stays hidden because
// only its state is read.
components::TWenCheckBox* HiddenCheckBox(QWidget* parent, const char* name) {
  auto* box = new components::TWenCheckBox(parent);
  box->setObjectName(name);
  box->SetValueChecked("true");
  box->SetValueUnChecked("false");
  box->hide();
  return box;
}

// The objective slot (1 ... 30) an ObjectiveNo entry names, exactly "1" to "30"; 0 otherwise.
int ObjectiveSlot(const std::string& entry) {
  // Comparing with each number's own text rejects "01", " 3" and "31", all of which give 0.
  for (int k = 1; k <= TControlForm::kObjectives; ++k) {
    if (entry == std::to_string(k)) return k;
  }
  return 0;
}

}  // namespace

TControlForm::TControlForm() : FormActivation(this) {
  setObjectName("ControlForm");
  TestDefinitionSource.SetUseAppDir(true);
  AllObjectives = HiddenObjectiveList(this, "AllObjectives", &TestDefinitionSource);
  OnTest = HiddenEdit(this, "OnTest", kTestInfo, "Number of Questions", &TestDefinitionSource);
  TotalQuestions = new QLineEdit(this);
  TotalQuestions->setObjectName("TotalQuestions");
  PointsPerQuestion = new QLineEdit(this);
  PointsPerQuestion->setObjectName("PointsPerQuestion");
  CorrectFlags[0] = HiddenCheckBox(this, "CorrectFlagA");
  CorrectFlags[1] = HiddenCheckBox(this, "CorrectFlagB");
  CorrectFlags[2] = HiddenCheckBox(this, "CorrectFlagC");
  CorrectFlags[3] = HiddenCheckBox(this, "CorrectFlagD");
  CorrectFlags[4] = HiddenCheckBox(this, "CorrectFlagE");
}

void TControlForm::FormCreate() {
  components::TWenDbf* table = Ctx().Questions->QuestionTable.get();
  const std::pair<components::TWenCheckBox*, const char*> boxes[] = {{CorrectFlags[0], "checka"},
                                                                     {CorrectFlags[1], "checkb"},
                                                                     {CorrectFlags[2], "checkc"},
                                                                     {CorrectFlags[3], "checkd"},
                                                                     {CorrectFlags[4], "checke"}};
  for (const auto& [box, field] : boxes) {
    box->SetDataSource(table);
    box->SetDataField(field);
  }
}

void TControlForm::ResetAnswerLists() {
  for (TTestList* list :
       {&userAnswers, &QuestionList, &marked, &incompletes, &Objective, &ObjectiveNo}) {
    list->ResetToPlaceholder();
  }
}

// For a length of 7, 1000 / 7 = 142.857... is rounded as the 6-byte real keeps it and shown as
// text; a length of 0 leaves the field empty rather than dividing.
void TControlForm::SetPointsPerQuestion(int32_t length) {
  PointsPerQuestion->setText(length == 0 ? QString()
                                         : QString::fromStdString(engine::GeneralFloatText(
                                               engine::RoundToReal48HalfAway(1000.0L / length))));
}

int32_t TControlForm::BuildCount() { return Ctx().Test.QuestionCount; }

std::string TControlForm::CorrectAnswersOfRecord() const {
  std::string letters;
  const std::pair<components::TWenCheckBox*, char> boxes[] = {{CorrectFlags[0], 'A'},
                                                              {CorrectFlags[1], 'B'},
                                                              {CorrectFlags[2], 'C'},
                                                              {CorrectFlags[3], 'D'},
                                                              {CorrectFlags[4], 'E'}};
  for (const auto& [box, letter] : boxes) {
    // Letters come in A to E order, so a record with b and d checked gives "BD", and one with none
    // checked gives an empty string.
    if (box->checkState() == Qt::Checked) letters += letter;
  }
  return letters;
}

bool TControlForm::BuildTest() {
  TAppContext& ctx = Ctx();
  TBuildingTestDlg* dialog = ctx.BuildingTestDlg;
  // The window under the dialog: when the build ends without a test, the activation goes back
  // to it once the handler has returned, as after a box of its own.
  QWidget* under = platform::gui::LastActivatedWindow();
  // Whatever ends the build, the dialog goes and the normal cursor comes back.
  auto end_wait = [dialog] {
    dialog->hide();
    THourglass::Restore();
  };
  auto stop = [&] {
    end_wait();
    if (under != nullptr && under != dialog) platform::gui::ScheduleActivation(under);
  };
  try {
    THourglass::Set();
    dialog->ShowPainted();

    TQSelector* selector = ctx.QSelector;
    if (selector == nullptr) {  // released by an earlier build: the draw ran already
      stop();
      return false;
    }
    selector->LoadQuestions();
    selector->PickQuestions();
    if (DrawEndedProgram()) return false;
    if (ctx.Test.QuestionCount < 1) {
      stop();
      return false;
    }

    // The "0" put in front of the record numbers, and the one that starts correctAnswers, make
    // entry i of each list belong to question i.
    RecordNo.Clear();
    for (int32_t record : selector->Master2) RecordNo.Add(std::to_string(record));
    RecordNo.Insert(0, "0");
    correctAnswers.Clear();
    correctAnswers.Add("0");
    // The draw runs once per run: the selector goes once control is back in the event loop.
    ctx.Release(selector);

    components::TWenDbf& table = *ctx.Questions->QuestionTable;
    const int32_t count = BuildCount();
    for (int32_t i = 1; i <= count; ++i) {
      // Moving the table to the record makes the bound boxes show its flags before they are read.
      table.Go(StrToInt(RecordNo[i]));
      correctAnswers.Add(CorrectAnswersOfRecord());
    }
  } catch (...) {
    // Any exception still hides the dialog, restores the cursor and sends the activation back
    // before the exception is passed on.
    stop();
    throw;
  }
  // On success only the waiting ends; no activation is scheduled, since the question window is
  // shown next.
  end_wait();
  ctx.Test.TestRunning = true;
  ctx.Questions->show();
  return true;
}

int32_t TControlForm::ObjectivePercent(int k) const {
  const int32_t total = ObjectiveTotal[k - 1];
  if (total <= 0) return 0;
  // The quotient first, then the percentage, in extended precision.
  const engine::Extended quotient =
      static_cast<engine::Extended>(ObjectiveCorrect[k - 1]) / static_cast<engine::Extended>(total);
  // Two of three gives 66.67 and so 67; one of eight gives 12.5, which rounds to the even 12.
  return static_cast<int32_t>(engine::RoundHalfToEven(quotient * 100));
}

std::string TControlForm::ObjectiveName(int k) const {
  const QStringList names = AllObjectives->Items();
  if (k < 1 || k > names.size()) return {};
  return platform::gui::QStringToAnsi(names[k - 1]);
}

std::string TControlForm::AnalysisLine(int k, const std::string& name, int32_t percent) {
  // The width is one less than the length of the percent plus "% Correct", so every line with room
  // for dots is 84 characters long. For k 3, name "Networking" and 75 percent, fill is 59 and the
  // line is 4 + 10 + 59 + 11 characters. A name too long for any dot makes a longer line.
  const int width = percent == 100 ? 11 : percent >= 10 ? 10 : 9;
  const int fill = 79 - static_cast<int>(name.size()) - width;
  std::string line = k < 10 ? " " + std::to_string(k) + ". " : std::to_string(k) + ". ";
  line += name;
  if (fill > 0) line.append(static_cast<size_t>(fill), '.');
  return line + std::to_string(percent) + "% Correct";
}

void TControlForm::GradeTest() {
  TAppContext& ctx = Ctx();
  if (ctx.Questions != nullptr) ctx.Questions->Countdown->stop();
  ctx.Test.TestRunning = false;

  // Objective numbers: one entry for each stored question, the first objective of that name,
  // "0" when no name matches, so that entry i stays the number of question i.
  std::vector<std::string> names;
  for (const QString& name : AllObjectives->Items())
    names.push_back(platform::gui::QStringToAnsi(name));
  for (int32_t i = 1; i < Objective.Count(); ++i) {
    int32_t number = 0;
    for (size_t j = 0; j < names.size(); ++j) {
      if (Objective[i] == names[j]) {
        number = static_cast<int32_t>(j) + 1;
        break;
      }
    }
    ObjectiveNo.Add(std::to_string(number));
  }

  for (int32_t i = 1; i < ObjectiveNo.Count(); ++i) {
    // Entries outside "1" to "30", such as "0" for an unmatched name, count toward no objective.
    if (const int k = ObjectiveSlot(ObjectiveNo[i])) ++ObjectiveTotal[k - 1];
  }
  // Only the stored questions are graded: the ones the user never reached count as wrong.
  const int32_t stored =
      std::min({marked.Count(), userAnswers.Count(), correctAnswers.Count(), ObjectiveNo.Count()});
  // If marked holds 21 entries and the other lists 41, only questions 1 to 20 are graded.
  for (int32_t i = 1; i < stored; ++i) {
    // Trimming both sides makes " BD " equal "BD", but the same letters in another order, such as
    // "DB", count as wrong.
    if (engine::AllTrim(userAnswers[i]) != engine::AllTrim(correctAnswers[i])) continue;
    if (const int k = ObjectiveSlot(ObjectiveNo[i])) ++ObjectiveCorrect[k - 1];
  }

  TResults* results = ctx.Results;
  int32_t correct = 0;
  for (int k = 1; k <= kObjectives; ++k) {
    correct += ObjectiveCorrect[k - 1];
    // The correct total sums all thirty slots even without a results window; analysis lines are
    // added only for objectives that had questions.
    if (ObjectiveTotal[k - 1] == 0 || results == nullptr) continue;
    results->ObjectiveAnalysisList->addItem(
        platform::gui::AnsiToQString(AnalysisLine(k, ObjectiveName(k), ObjectivePercent(k))));
  }

  // Points per question: 1000 / n as the 6-byte real keeps it, then the score in extended
  // precision.
  const int32_t n = StrToInt(OnTest->text());
  assert(n >= 1);
  const engine::Extended points =
      engine::RoundToReal48HalfAway(engine::Extended{1000} / static_cast<engine::Extended>(n));
  // For n of 7 the points are 142.857..., and 5 correct gives 714.29, so the score is 714; for n
  // of 40, 30 correct gives exactly 750.
  const int64_t score = engine::RoundHalfToEven(points * static_cast<engine::Extended>(correct));

  if (results != nullptr) {
    results->PassingScore->setText(ctx.StartUp->PassingScoreEdit->text());
    results->RequiredScoreGauge->SetPercent(ctx.Values.PassingPercent);
    results->UserScore->setText(QString::number(score));
    const engine::Extended shown = StrToInt(results->UserScore->text());
    // The gauge takes the score as shown, in tenths rounded half to even: 714 gives 71, and 745
    // gives 74.
    results->UserScoreGauge->SetPercent(
        static_cast<int>(engine::RoundHalfToEven(shown * engine::Extended{0.1L})));
    // The grade compares the two gauge percents, not the scores: a score of 705 makes 70.5, which
    // rounds to 70 and passes a required 70.
    results->Grade->setText(
        results->UserScoreGauge->Percent() >= results->RequiredScoreGauge->Percent() ? "Pass"
                                                                                     : "Fail");
    results->show();
  }
  if (ctx.Questions != nullptr) ctx.Questions->hide();
  if (ctx.ItemReview != nullptr) ctx.ItemReview->hide();
}

std::string TControlForm::DisplayLine(const std::string& question) {
  const std::string trimmed = engine::AllTrim(question);
  const size_t cr = trimmed.find('\r');
  const size_t p = cr == std::string::npos ? 0 : cr + 1;  // 1-based, 0 for none
  // A carriage return at 1-based position 1 to 62 of the trimmed text cuts just before it;
  // otherwise the cut is at 64 characters. Text with a carriage return after "What is X?" gives
  // "What is X?", with "..." added because more text follows.
  const size_t cut = (p >= 1 && p < 63) ? p - 1 : 64;
  std::string line = question.substr(0, cut);
  if (question.size() > cut) line += "...";
  return engine::AllTrim(line);
}

}  // namespace app
