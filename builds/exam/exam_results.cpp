/*
 * Builds the score report as text lines: blank separators, then the title with the current date
 * and time, then score, passing score and grade, then each row of the objective analysis list in
 * order.
 */
#include "builds/exam/exam_results.h"

#include "app/date_time_text.h"
#include "platform/gui/text.h"

namespace exam {

QStringList TResults::ReportLines() {
  QStringList lines;
  lines << QString()
        << "Examination Score Report for " + TestTitle->text() + " for " +
               platform::gui::AnsiToQString(app::DateTimeText())
        << QString() << "Your Score: " + UserScore->text()
        << "Passing Score: " + PassingScore->text() << "Grade: " + Grade->text() << QString()
        << "Objective Analysis:";
  for (int i = 0; i < ObjectiveAnalysisList->count(); ++i)
    lines << ObjectiveAnalysisList->item(i)->text();
  return lines;
}

}  // namespace exam
