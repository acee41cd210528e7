/*
 * Draws a random question set spread over the objectives. LoadQuestions reads the objective names
 * and the test definition's question count, files the question table's record numbers into one
 * pool per checked objective, and counts what each pool offers. PickQuestions then fixes the test
 * length (the requested count, cut to what is available) and draws a rounded even share from each
 * pool in a first pass. It tops up one record per pool per round and finally moves the drawn
 * records into Master2 in random order. LoadQuestions must run first, since PickQuestions works
 * from its pools and counts.
 */
#include "app/question_selector.h"

#include <algorithm>

#include "app/app_context.h"
#include "app/objective_window.h"
#include "app/question_window.h"
#include "app/random.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "app/window_support.h"
#include "engine/numerics.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace app {

using platform::gui::AnsiToQString;
using platform::gui::QStringToAnsi;

TQSelector::TQSelector() : FormActivation(this) {
  setObjectName("QSelector");
  TestDefinitionSource.SetUseAppDir(true);
  ObjectiveList = HiddenObjectiveList(this, "ObjectiveList");
  // This count is read from TestDefinitionSource, which LoadQuestions points at the test INI's
  // file before every read.
  NumberOfQuestions = HiddenEdit(this, "NumberOfQuestions", kTestInfo, "Number of Questions",
                                 &TestDefinitionSource);
}

void TQSelector::FormCreate() { ObjectiveList->SetINISource(&Ctx().StartUp->TestIni); }

void TQSelector::LoadQuestions() {
  TestDefinitionSource.SetFileName(Ctx().StartUp->TestIni.FileName());
  for (TRecordList& pool : Pools) pool.clear();
  MasterList.clear();
  Master2.clear();
  ObjectiveList->ReadINI();
  NumberOfQuestions->ReadINI();
  const QStringList lines = ObjectiveList->Items();
  for (int k = 0; k < kObjectives; ++k) {
    // Names past the last INI line keep whatever an earlier load left in them.
    if (lines.size() > k) ObjectiveNames[k] = QStringToAnsi(lines[k]);
  }
  FilePoolsFromTable();
  TotalAvailable = 0;
  ActiveObjectives = 0;
  for (int k = 0; k < kObjectives; ++k) {
    // An objective is active only when it is checked and holds at least one record; TotalAvailable
    // later caps the test length in PickQuestions.
    AvailableCount[k] = ObjectiveSelected(k + 1) ? static_cast<int32_t>(Pools[k].size()) : 0;
    TotalAvailable += AvailableCount[k];
    if (AvailableCount[k] > 0) ++ActiveObjectives;
  }
}

void TQSelector::FilePoolsFromTable() {
  components::TWenDbf& table = *Ctx().Questions->QuestionTable;
  const components::TWenEdit& objective = *Ctx().Questions->Objective;
  // Nothing runs between two records, so the selection is read once for the walk.
  std::array<bool, kObjectives> selected{};
  for (int k = 0; k < kObjectives; ++k) selected[k] = ObjectiveSelected(k + 1);
  table.GoTop();
  const int32_t records = table.RecCount() - 1;
  for (int32_t i = 0; i < records; ++i) {
    // The bound edit shows the field's text without its trailing blanks, in ANSI.
    const std::string text = objective.AnsiText();
    // A record marked deleted is no question, though the walk still counts it.
    const bool takes_part = !table.Deleted() && RecordTakesPart();
    for (int k = 0; k < kObjectives; ++k) {
      // A record goes into every selected pool whose name equals its objective text exactly, so
      // two objectives with the same name would both receive it.
      if (takes_part && selected[k] && text == ObjectiveNames[k]) {
        Pools[k].push_back(table.RecNo());
      }
    }
    table.Next();
  }
}

bool TQSelector::ObjectiveSelected(int k) {
  // k is 1-based: objective k is line k - 1 of the objective window's list.
  return Ctx().ObjectiveWindow()->ObjectiveList->Checked(k - 1);
}

int32_t TQSelector::RequestedCount() {
  return StrToInt(Ctx().ObjectiveWindow()->NumberOfQuestions->text());
}

int32_t TQSelector::Share(int32_t count, int32_t active) {
  if (active == 0) return 0;
  // Rounds half to even: 25 questions over 2 objectives give 12, and 15 over 2 give 8.
  return static_cast<int32_t>(
      engine::RoundHalfToEven(static_cast<engine::Extended>(count) / active));
}

std::string TQSelector::ShortfallText(int32_t available) {
  return "A total of " + std::to_string(available) +
         " questions are available for the objectives that you have selected.";
}

void TQSelector::ShowShortfallStatus(int32_t available) {
  Ctx().Questions->StatusLine->SetSimpleText(AnsiToQString(ShortfallText(available)));
}

void TQSelector::ShowShortfallBox(int32_t available) {
  platform::gui::Services::Current().ShowMessage(AnsiToQString(ShortfallText(available)));
}

void TQSelector::FirstPassDraw(TRecordList& pool) {
  if (pool.empty()) return;
  const int32_t d = Random(static_cast<uint32_t>(pool.size() - 1));
  // Index 0 is never taken here: a draw that lands on it takes nothing, so the first pass can fall
  // short of its share and leave the rest to TopUp.
  if (d <= 0) return;  // the draw is spent
  MasterList.push_back(pool[static_cast<size_t>(d)]);
  pool.erase(pool.begin() + d);
}

int32_t TQSelector::TakeRandomEntry(TRecordList& list) {
  // Unlike FirstPassDraw, this can take index 0; a negative draw is raised to it.
  const int32_t d = std::max(Random(static_cast<uint32_t>(list.size() - 1)), 0);
  const int32_t record = list[static_cast<size_t>(d)];
  list.erase(list.begin() + d);
  return record;
}

void TQSelector::PickQuestions() {
  if (!DrawPossible()) return;
  TTestState& test = Ctx().Test;
  const int32_t requested = RequestedCount();
  if (requested <= TotalAvailable) {
    test.QuestionCount = requested;
  } else {
    test.QuestionCount = TotalAvailable;
    ReportShortfallBeforeDraw(TotalAvailable);
  }
  QuestionsPerObjective = Share(test.QuestionCount, ActiveObjectives);
  Randomize();

  FirstPass();

  if (requested <= TotalAvailable) {
    test.QuestionCount = requested;
  } else {
    test.QuestionCount = TotalAvailable;
    ReportShortfallAfterFirstPass(TotalAvailable);
  }
  // The controller's OnTest receives the final test length as text.
  Ctx().ControlForm->OnTest->setText(QString::number(test.QuestionCount));
  QuestionsPerObjective = Share(test.QuestionCount, ActiveObjectives);

  TopUp();
  FinalOrder();
}

void TQSelector::FirstPass() {
  for (int k = 0; k < kObjectives; ++k) {
    TRecordList& pool = Pools[k];
    const int32_t available = AvailableCount[k];
    int32_t draws = 0;
    // The rounded share can overshoot: with 4 active objectives and 14 questions it is 4 (3.5
    // rounds to 4), so up to 16 records can be drawn while FinalOrder keeps only 14.
    if (available >= QuestionsPerObjective && available > 0) {
      draws = QuestionsPerObjective;
    } else if (!pool.empty() && available > 0 && available < QuestionsPerObjective) {
      draws = available;
    }
    for (int32_t i = 0; i < draws; ++i) FirstPassDraw(pool);
  }
}

void TQSelector::TopUp() {
  const TTestState& test = Ctx().Test;
  auto drawn = [this] { return static_cast<int32_t>(MasterList.size()); };
  while (drawn() < test.QuestionCount) {
    bool took = false;
    for (int k = 0; k < kObjectives; ++k) {
      // One record per objective per round, so the top-up spreads over the pools that still hold
      // records.
      if (drawn() < test.QuestionCount && AvailableCount[k] > 0 && !Pools[k].empty()) {
        MasterList.push_back(TakeRandomEntry(Pools[k]));
        took = true;
      }
    }
    if (!took) break;  // every pool is spent
  }
}

void TQSelector::FinalOrder() {
  // Entries drawn beyond the count stay behind in MasterList.
  const TTestState& test = Ctx().Test;
  for (int32_t i = 0; i < test.QuestionCount && !MasterList.empty(); ++i) {
    // Taking random entries out one at a time shuffles the drawn records, and Master2 keeps them
    // in that order.
    Master2.push_back(TakeRandomEntry(MasterList));
  }
}

}  // namespace app
