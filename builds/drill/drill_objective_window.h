// The drill build's objective window: the number of questions comes from the start window's
// reading of the test definition, and the header picture is the drill's.
#pragma once

#include <QLabel>

#include "app/objective_window.h"

namespace drill {

class TObjectiveWindow : public app::TObjectiveWindow {
 public:
  TObjectiveWindow();

  // The drill's header picture, in the place of the study's banner (BannerImage, hidden).
  QLabel* DrillBannerImage;

 protected:
  // NumberOfQuestions takes the start window's Number of Questions (read at its activation);
  // TotalTime the test definition's Time Limit, as in the study.
  void ReadOptions() override;
};

}  // namespace drill
