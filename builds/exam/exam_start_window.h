// The practice-exam build's start window: a welcome, the test's name and a summary of the exam
// (its length, time limit and passing score from the test definition), and Next to the
// confirmation. The keys are read in their own order (Write Scores before Show Chapter and Show
// Links), there is no book and no references button.
#pragma once

#include <QLabel>
#include <QString>
#include <QTextEdit>
#include <vector>

#include "app/start_window.h"

namespace exam {

class TStartUp : public app::TStartUp {
 public:
  TStartUp();

  QLabel* WelcomeLabel;    // "Welcome!"
  QTextEdit* SummaryMemo;  // the summary of the exam

  // Shows the confirmation; the start window stays shown.
  void NextBtnClick() override;

  // The summary of an exam of `questions` questions, `minutes` minutes and a passing score of
  // `passing`, the three texts as the test definition writes them.
  static QString SummaryText(const QString& questions, const QString& minutes,
                             const QString& passing);

 protected:
  // The study's reading, then the summary into SummaryMemo.
  bool ReadTestDefinition() override;
  // The test name only: it is shown by TestNameLabel itself.
  void ReadTestName() override;
  // Number of Questions, Time Limit, Passing Score, Write Scores, Show Chapter and Show Links,
  // in that order.
  void RereadKeys() override;
  // Write Scores, Show Chapter and Show Links; no book format.
  void StoreOptions() override;
  // The exam sheet has no references button.
  void ShowReferencesButton() override {}
  // The exam sheet's time label: "Time Remaining: <minutes> minutes".
  void BeforeTimeLabel() override;
};

}  // namespace exam
