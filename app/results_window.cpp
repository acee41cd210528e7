/*
 * Shows the end-of-test score report in a fixed 629×431 window and acts on it. The constructor
 * lays out the test title, two gauges on a 0–1000 scale, the passing score, your score and grade,
 * the objective analysis list, a disclaimer and three buttons, plus two hidden helpers. FormShow
 * copies the title and passing score from the start window, and each activation may write the
 * scores to a per-test INI file. Print joins ReportLines into the hidden ReportText and hands it
 * to the platform print service. Show Me What I Missed moves the question window's table to each
 * wrongly answered item to build the missed-items report; Exit and closing quit the application.
 */
#include "app/results_window.h"

#include <QPalette>
#include <QStyledItemDelegate>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/date_time_text.h"
#include "app/missed_items_window.h"
#include "app/question_window.h"
#include "app/start_window.h"
#include "app/test_controller.h"
#include "app/window_support.h"
#include "engine/utils.h"
#include "platform/core/profile.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace app {
namespace {

using platform::gui::AnsiToQString;
using platform::gui::QStringToAnsi;

const char kTitle[] = "Examination Score Report";

// Every line of a list the same height.
class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  // Keeps the width the base delegate computes and replaces only the height, so with uniform item
  // sizes every row of ObjectiveAnalysisList is exactly height_ (14) pixels high, whatever its
  // font asks for.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
  }

 private:
  int height_;
};

// Plain text format, so a test name or caption holding markup-like characters is shown literally.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, const QRect& place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(place);
  return label;
}

QLineEdit* MakeReadOnlyEdit(QWidget* parent, const char* name, const QRect& place) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  edit->setGeometry(place);
  return edit;
}

// Every meter has left 112 and width 497, which the scale labels match: the top label's right edge
// is 569 + 40 = 609 = 112 + 497, and the middle label, centred on 340 + 20 = 360, sits at the
// meter's midpoint.
components::TOvcMeter* MakeMeter(QWidget* parent, const char* name, int top, uint32_t used,
                                 uint32_t shadow) {
  auto* meter = new components::TOvcMeter(parent);
  meter->setObjectName(name);
  meter->setGeometry(112, top, 497, 24);
  meter->SetUsedColor(used);
  meter->SetShadowColor(shadow);
  return meter;
}

// Takes the font by value and returns a bold copy; the widget's own font is left unchanged.
QFont Bold(QFont font) {
  font.setBold(true);
  return font;
}

}  // namespace

TResults::TResults() : FormActivation(this) {
  setObjectName("Results");
  setWindowTitle(kTitle);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(629, 431);

  TestTitle = MakeLabel(this, "TestTitle", "", {8, 8, 613, 34});
  TestTitle->setFont(Bold(font()));
  TestTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Word wrap in a 34-pixel-high label lets a long test name run onto a second line.
  TestTitle->setWordWrap(true);

  RequiredScoreGaugeLabel =
      MakeLabel(this, "RequiredScoreGaugeLabel", "Required Score", {8, 52, 100, 16});
  UserScoreGaugeLabel = MakeLabel(this, "UserScoreGaugeLabel", "Your Score", {8, 92, 100, 16});
  // $BBGGRR: navy edged in a dark navy; teal edged in a dark purple.
  RequiredScoreGauge = MakeMeter(this, "RequiredScoreGauge", 48, 0x800000, 0x400000);
  UserScoreGauge = MakeMeter(this, "UserScoreGauge", 88, 0x808040, 0x400040);
  ScaleZeroLabel = MakeLabel(this, "ScaleZeroLabel", "0", {112, 114, 40, 14});
  ScaleMiddleLabel = MakeLabel(this, "ScaleMiddleLabel", "500", {340, 114, 40, 14});
  ScaleMiddleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  ScaleTopLabel = MakeLabel(this, "ScaleTopLabel", "1000", {569, 114, 40, 14});
  ScaleTopLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);

  PassingScoreLabel = MakeLabel(this, "PassingScoreLabel", "Passing Score", {8, 144, 82, 16});
  PassingScore = MakeReadOnlyEdit(this, "PassingScore", {92, 140, 70, 21});
  UserScoreLabel = MakeLabel(this, "UserScoreLabel", "Your Score", {226, 144, 66, 16});
  UserScore = MakeReadOnlyEdit(this, "UserScore", {294, 140, 70, 21});
  // Starts at "0", so ReportLines and the score file read "0" until another value is put in.
  UserScore->setText("0");
  GradeLabel = MakeLabel(this, "GradeLabel", "Grade", {490, 144, 44, 16});
  Grade = MakeReadOnlyEdit(this, "Grade", {539, 140, 70, 21});

  ObjectiveAnalysisLabel =
      MakeLabel(this, "ObjectiveAnalysisLabel", "Objective Analysis", {10, 182, 200, 16});
  ObjectiveAnalysisList = new QListWidget(this);
  ObjectiveAnalysisList->setObjectName("ObjectiveAnalysisList");
  ObjectiveAnalysisList->setGeometry(10, 200, 611, 153);
  ObjectiveAnalysisList->setFont(Bold(platform::gui::MonoFont(8)));
  // The delegate is parented to the list, so Qt deletes it with the list.
  ObjectiveAnalysisList->setItemDelegate(new FixedHeightDelegate(14, ObjectiveAnalysisList));
  ObjectiveAnalysisList->setUniformItemSizes(true);
  ObjectiveAnalysisList->setFrameShape(QFrame::NoFrame);
  ObjectiveAnalysisList->setFocusPolicy(Qt::NoFocus);
  QPalette silver = ObjectiveAnalysisList->palette();
  silver.setColor(QPalette::Base, platform::gui::ColorFromBgr(0xC0C0C0));
  ObjectiveAnalysisList->setPalette(silver);

  DisclaimerLabel =
      MakeLabel(this, "DisclaimerLabel",
                "Performance on this self-administered assessment does not guarantee or "
                "directly correlate to success on an actual certification exam.",
                {10, 357, 611, 32});
  DisclaimerLabel->setFont(Bold(font()));
  DisclaimerLabel->setWordWrap(true);

  PrintBtn = MakeButton(this, "PrintBtn", "&Print", {10, 394, 89, 29});
  ShowMeWhatIMissedBtn =
      MakeButton(this, "ShowMeWhatIMissedBtn", "Show Me What I Missed", {220, 394, 190, 29});
  ExitBtn = MakeButton(this, "ExitBtn", "E&xit", {532, 394, 89, 29});
  platform::gui::GuardedConnect(PrintBtn, &QPushButton::clicked, this, &TResults::PrintBtnClick);
  platform::gui::GuardedConnect(ExitBtn, &QPushButton::clicked, this, &TResults::ExitBtnClick);
  platform::gui::GuardedConnect(ShowMeWhatIMissedBtn, &QPushButton::clicked, this,
                                &TResults::ShowMeWhatIMissedBtnClick);

  // Hidden buffer for PrintBtnClick; the print job takes both its text and its monospace font.
  ReportText = new QTextEdit(this);
  ReportText->setObjectName("ReportText");
  ReportText->setAcceptRichText(false);
  ReportText->setFont(platform::gui::MonoFont(8));
  platform::gui::WrapLongRunsAnywhere(ReportText->document());
  ReportText->hide();

  ScoreFile.SetUseAppDir(false);
  ScoreFileEdit = new components::TVexaEdit(this);
  ScoreFileEdit->setObjectName("ScoreFileEdit");
  // ScoreFileEdit reads and writes through ScoreFile; WriteScoreFile sets the file's name before
  // each write.
  ScoreFileEdit->SetINISource(&ScoreFile);
  ScoreFileEdit->hide();
}

void TResults::FormCreate() { CentreOnScreen(this); }

void TResults::FormShow() {
  TStartUp* start = Ctx().StartUp;
  // Copied at every show, so the title and passing score follow the start window's current values.
  TestTitle->setText(start->TestNameLabel->Caption());
  PassingScore->setText(start->PassingScoreEdit->text());
}

void TResults::FormActivate() {
  // Runs on every activation, not just the first, so the file is rewritten each time the window
  // comes back to the front.
  if (Ctx().Values.WriteScores == "1") WriteScoreFile();
}

std::string TResults::ScoreFileName(const std::string& dbf_name) {
  // Example: "T1EXAM7.DBF" gives substr(2, 5) = "EXAM7", so "EXAM7.ini"; a name of two characters
  // or fewer gives just ".ini".
  std::string name = (dbf_name.size() > 2 ? dbf_name.substr(2, 5) : std::string()) + ".ini";
  // The name is taken from a test's file name: a folder separator or a drive colon in it would
  // point the profile functions outside the profile folder.
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  return name;
}

void TResults::WriteScoreFile() {
  ScoreFile.SetFileName(ScoreFileName(Ctx().Values.DbfName));
  const TControlForm* control = Ctx().ControlForm;
  // Section and key names keep their first 40 characters, as the INI-bound edit stores them.
  std::vector<components::TVexaSource::TValue> values;
  auto add = [&values](const std::string& section, const std::string& item,
                       const std::string& value) {
    values.push_back(
        {components::TString40(section).str(), components::TString40(item).str(), value});
  };
  add("Scores", ScoreKey(), QStringToAnsi(UserScore->text()));
  add("Scores", PassFailKey(), QStringToAnsi(Grade->text()));
  // Without a controller only the score and the grade are written. Objectives are numbered from 1
  // while ObjectiveTotal is indexed from 0, and an objective with no items (total ≤ 0) gets no
  // section.
  for (int k = 1; control != nullptr && k <= TControlForm::kObjectives; ++k) {
    if (control->ObjectiveTotal[k - 1] <= 0) continue;
    add(control->ObjectiveName(k), ObjectiveScoreKey(),
        std::to_string(control->ObjectivePercent(k)));
  }
  // One write of the file: a crash or a failure leaves the earlier set or this one, never a mix.
  const bool ok = ScoreFile.WriteValues(values);
  // The path is worked out for both outcomes because it is what the once-only failure message is
  // keyed on.
  const std::string path = platform::ProfilePath(ScoreFile.FileName());
  if (ok) {
    // Success clears the remembered failure, so a later failure for the same file is reported
    // again.
    if (failure_shown_ == path) failure_shown_.clear();
    return;
  }
  // Every later activation (the return from the missed-questions report, or after another box
  // of this window) writes the file again; a failure is shown once for the same file.
  if (failure_shown_ == path) return;
  failure_shown_ = path;
  platform::gui::Services::Current().ShowMessage(
      "The score could not be saved to " + QString::fromLocal8Bit(path) + ".", this);
}

QStringList TResults::ReportLines() {
  QStringList lines;
  // The report opens with an empty line, then the header lines, an empty line and "Objective
  // Analysis:", followed by the list's rows exactly as shown.
  lines << QString() << "Examination Score Report for " + TestTitle->text()
        << AnsiToQString(DateTimeText()) << "Your Score: " + UserScore->text()
        << "Passing Score: " + PassingScore->text() << "Grade: " + Grade->text() << QString()
        << "Objective Analysis:";
  for (int i = 0; i < ObjectiveAnalysisList->count(); ++i)
    lines << ObjectiveAnalysisList->item(i)->text();
  return lines;
}

void TResults::PrintBtnClick() {
  // Each press prints the report once: the buffer starts empty.
  ReportText->clear();
  ReportText->setPlainText(ReportLines().join('\n'));
  const platform::gui::ServiceResult result = platform::gui::Services::Current().Print(
      platform::gui::PrintJob{kTitle, ReportText->toPlainText(), ReportText->font()});
  // A print failure becomes an exception carrying the service's error text; nothing is printed in
  // that case.
  if (!result.ok) throw std::runtime_error(QStringToAnsi(result.error));
}

namespace {

// The lines of a text as the report adds it: one line per line break (CR LF, CR or LF), one
// empty line for an empty text.
void AddText(QStringList& lines, const std::string& ansi) {
  // Example: "a\r\nb\n" gives "a" (CR LF counts as one break), "b", then "" for the text after the
  // last break.
  const QString text = AnsiToQString(ansi);
  QString line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines << line;
    line.clear();
  }
  lines << line;
}

}  // namespace

void TResults::ShowMeWhatIMissedBtnClick() {
  TAppContext& ctx = Ctx();
  TMissedItemsWnd* missed = ctx.MissedItemsWnd;
  // Without the missed-items window, the controller or the question window, the button does
  // nothing.
  if (missed == nullptr || ctx.ControlForm == nullptr || ctx.Questions == nullptr) return;
  const TControlForm& control = *ctx.ControlForm;
  TQuestions& q = *ctx.Questions;
  const bool show_chapter = ctx.Values.ShowChapter == "1";
  const bool show_links = ctx.Values.ShowLinks == "1";

  missed->ReportMemo->clear();
  QStringList lines;
  AddText(lines, "Missed Questions Report");
  AddText(lines, "");
  // Items are numbered from 1: entry 0 of the lists is never reported, and the last item is
  // Count() - 1.
  for (int32_t i = 1; i < control.correctAnswers.Count(); ++i) {
    // A question never reached has no stored answer: it counts as answered with nothing, and
    // wrong, as grading counts it.
    const bool reached = i < control.userAnswers.Count();
    const std::string answered = reached ? control.userAnswers[i] : std::string(5, ' ');
    const std::string& correct = control.correctAnswers[i];
    // Trimmed on both sides before comparing, so a stored " A   " matches "A" and the item is
    // skipped.
    if (reached && engine::AllTrim(answered) == engine::AllTrim(correct)) continue;

    // RecordNo holds the item's record number as text. Moving QuestionTable makes the hidden memos
    // and edits bound to it show that record, and the question window's data-change handler runs
    // on the move.
    q.QuestionTable->Go(StrToInt(control.RecordNo[i]));
    AddText(lines, q.QuestionMemo->Text());
    for (int a = 0; a < 5; ++a) {
      const std::string text = q.AnswerMemo(a)->Text();
      // Answer A is always listed, even when empty; B to E only when they have text.
      if (a > 0 && text.empty()) continue;
      AddText(lines, std::string(1, static_cast<char>('A' + a)) + ". " + text);
    }
    AddText(lines, "You answered: " + answered);
    AddText(lines, "The correct answer is: " + correct);
    AddText(lines, "");
    AddText(lines, q.FeedbackMemo->Text());
    const std::string chapter = QStringToAnsi(q.ChapterRef->text());
    // The chapter line appears only when the test shows chapters and the record has one.
    if (show_chapter && !chapter.empty()) AddText(lines, chapter);
    if (show_links) {
      std::vector<std::string> topics;
      for (const components::TWenEdit* topic : {q.Topic1, q.Topic2, q.Topic3}) {
        std::string text = QStringToAnsi(topic->text());
        if (!text.empty()) topics.push_back(std::move(text));
      }
      // The "Associated Topics:" heading appears only when at least one of the three topics is
      // non-empty.
      if (!topics.empty()) AddText(lines, "Associated Topics:");
      for (const std::string& topic : topics) AddText(lines, topic);
    }
    // Two empty lines separate one missed item from the next.
    AddText(lines, "");
    AddText(lines, "");
  }
  // The whole report replaces the memo's text in one call; the memo was cleared at the start.
  missed->ReportMemo->setPlainText(lines.join('\n'));
  missed->show();
  missed->raise();
}

// Exit quits the whole application, not just this window.
void TResults::ExitBtnClick() { platform::gui::Services::Current().Quit(); }

void TResults::FormClose() { platform::gui::Services::Current().Quit(); }

void TResults::closeEvent(QCloseEvent* event) {
  // Closing the window also runs FormClose, which quits the application.
  HandleCloseEvent(event, [this] { FormClose(); });
}

}  // namespace app
