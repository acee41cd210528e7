/*
 * Builds and drives the item review window: a glyph list with one row per test item, rebuilt on
 * each show from the control form's marked, incomplete, answer and question lists, plus buttons
 * that hand one item, or a walk over the marked or incomplete items, to the question window and
 * then close the review. FormShow rebuilds the question window's number lists first, so the walk
 * buttons and the walk handlers read lists that match the stored entries. Every jump goes through
 * GoToItem, which sets the shared current item before moving the question window's record. The
 * item's mark and answer boxes are then restored from the control form. Printing turns the rows
 * into lines in a hidden text edit and passes them to the platform print service.
 */
#include "app/item_review_window.h"

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPolygon>
#include <QStringList>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "app/app_context.h"
#include "app/question_window.h"
#include "app/test_controller.h"
#include "app/window_support.h"
#include "engine/utils.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace app {
namespace {

using platform::gui::AnsiToQString;
using platform::gui::QStringToAnsi;

constexpr char kPrintoutHeading[] = "Velkorin Item Review Printout";
// The window's background and the base the legend pictures are drawn on, so the legend matches the
// list's own rows.
const QColor kSilver(0xc0, 0xc0, 0xc0);
// The colour a glyph is transparent in: its bottom-left pixel.
const QColor kGlyphBack(0x80, 0x80, 0x00);
// Side of each square glyph in pixels, equal to the list's item height of 16.
constexpr int kGlyphSize = 16;

// A legend picture: the glyph as the list draws it on the window's silver.
QPixmap LegendPicture(const QImage& glyph) {
  // The picture starts as plain silver, and DrawGlyph also gets kSilver, so the label shows the
  // glyph as it appears on the window's background.
  QImage picture(glyph.size(), QImage::Format_RGB32);
  picture.fill(kSilver);
  QPainter painter(&picture);
  components::DrawGlyph(painter, 0, 0, glyph, kSilver);
  // The painter is ended before the image is turned into a pixmap, so all drawing is finished
  // first.
  painter.end();
  return QPixmap::fromImage(picture);
}

QLabel* Legend(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(left, top);
  // Only the position is given, so adjustSize fits the label to its text.
  label->adjustSize();
  return label;
}

// Precondition: Ctx().Questions and Ctx().ControlForm are set, since both are dereferenced here.
TQuestions& Questions() { return *Ctx().Questions; }
TControlForm& Control() { return *Ctx().ControlForm; }

// The test's length: the controller's OnTest as a whole number, read at each use.
int32_t TestLength() { return Questions().TestLength(); }

// Entry `i` of `list`, or `none` for an item that was never stored.
std::string EntryOr(const TTestList& list, int32_t i, const char* none) {
  // The lists are indexed by item number. A list with Count() 5 has entries only for indexes below
  // 5, so item 5 and later get `none`.
  return i < list.Count() ? list[i] : std::string(none);
}

bool Contains(const std::string& text, char letter) {
  return text.find(letter) != std::string::npos;
}

// The question window on item `item`: the current item and its record.
void GoToItem(int32_t item) {
  // RestoreMarkAndAnswers reads Ctx().Test.CurrentItem afterwards, so it is set here together with
  // the question window's record.
  Ctx().Test.CurrentItem = item;
  Questions().GoToItem(item);
}

void SetItemCaption() { Questions().SetItemCaption(TestLength()); }

// The current item's stored mark and answers back on the question window, and its caption.
void RestoreMarkAndAnswers() {
  TQuestions& q = Questions();
  const TControlForm& control = Control();
  const int32_t item = Ctx().Test.CurrentItem;
  // The marked list decides whether the item was ever stored. For a stored item, any 'M' in its
  // mark entry checks the mark box, and box i (0 to 4) is checked when letter 'A'+i appears in the
  // trimmed answer string: " AC " checks boxes 0 and 2.
  if (control.marked.Count() > item) {
    q.MarkCheckBox->setChecked(Contains(control.marked[item], 'M'));
    const std::string letters = engine::AllTrim(EntryOr(control.userAnswers, item, ""));
    for (int i = 0; i < 5; ++i) q.Box(i)->SetChecked(Contains(letters, char('A' + i)));
  } else {
    // An item that was never stored is shown unmarked, and its answer boxes keep whatever state
    // they had.
    q.MarkCheckBox->setChecked(false);
  }
  SetItemCaption();
}

// The number on line `line` of a number list.
int32_t ListNumber(const QListWidget* list, int line) { return StrToInt(list->item(line)->text()); }

}  // namespace

// Each glyph starts filled with kGlyphBack. No drawing below touches the bottom-left pixel, so
// that pixel always holds the transparent colour.
QImage TItemReview::ReviewGlyph(int slot) {
  QImage glyph(kGlyphSize, kGlyphSize, QImage::Format_RGB32);
  glyph.fill(kGlyphBack);
  QPainter p(&glyph);
  p.setRenderHint(QPainter::Antialiasing, false);  // no pixel may blend with the back colour
  if (slot == 1) {
    // Marked: a red flag on a black pole.
    p.fillRect(3, 1, 2, 14, Qt::black);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0x00, 0x00));
    // A triangle from the pole's right side at x 5 to a tip at x 14, spanning y 1 to 9.
    p.drawPolygon(QPolygon({QPoint(5, 1), QPoint(14, 5), QPoint(5, 9)}));
  } else if (slot == 2) {
    // Incomplete: a question mark in a yellow box.
    p.setPen(Qt::black);
    p.setBrush(QColor(0xff, 0xff, 0x00));
    // With a 1-pixel pen, drawRect(1, 1, 13, 13) outlines pixels 1 to 14. That leaves a 1-pixel
    // border of back colour, which includes the bottom-left pixel.
    p.drawRect(1, 1, 13, 13);
    QFont font = platform::gui::SansFontPixels(12);
    font.setBold(true);
    // The text is not antialiased either, for the same reason as the render hint above.
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, "?");
  }
  // Slot 3 stays all back colour: the place of a glyph that is not set.
  p.end();
  return glyph;
}

// The window registers with FormActivation, which owns the FormShow and FormActivate overrides
// below.
TItemReview::TItemReview() : FormActivation(this) {
  setObjectName("ItemReview");
  setWindowTitle("Item Review");
  // A single border with the minimise box only: no system menu, no close box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowMinimizeButtonHint);
  setFixedSize(629, 431);
  // Without autoFillBackground, the palette's silver Window colour would not be painted behind the
  // children.
  setAutoFillBackground(true);
  QPalette silver = palette();
  silver.setColor(QPalette::Window, kSilver);
  setPalette(silver);

  ItemList = new components::TrsListBox(this);
  ItemList->setObjectName("ItemList");
  ItemList->setGeometry(8, 28, 616, 341);
  ItemList->setFont(platform::gui::MonoFontPixels(11));
  ItemList->SetItemHeight(16);
  ItemList->SetSeparators(components::TrsListBox::TSepStyle::spNone);
  ItemList->SetHorzScrollBar(false);
  ItemList->setFrameStyle(QFrame::Box | QFrame::Plain);  // flat
  ItemList->setLineWidth(1);
  ItemList->setFocusPolicy(Qt::ClickFocus);  // no tab stop
  // All three slots are filled before GlyphsChanged and Loaded are called once.
  for (int slot = 1; slot <= 3; ++slot) ItemList->Glyphs().SetGlyph(slot, ReviewGlyph(slot));
  ItemList->GlyphsChanged();
  ItemList->Loaded();
  // Clicking a row does nothing; only a double click opens an item.
  ItemList->OnClick = [this](components::TrsListBox*) { ItemListClick(); };

  TimeLabel = new QLabel(this);
  TimeLabel->setObjectName("TimeLabel");
  TimeLabel->setGeometry(435, 7, 185, 17);
  TimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = TimeLabel->font();
  bold.setBold(true);
  TimeLabel->setFont(bold);

  MarkedGlyph = new QLabel(this);
  MarkedGlyph->setObjectName("MarkedGlyph");
  MarkedGlyph->setGeometry(24, 376, 16, 16);
  // Each legend picture is taken from the list's own glyph slot, so it shows exactly what the rows
  // show.
  MarkedGlyph->setPixmap(LegendPicture(ItemList->Glyphs().Glyph(1)));
  MarkedLegend = Legend(this, "MarkedLegend", "= Marked Items", 41, 377);
  IncompleteGlyph = new QLabel(this);
  IncompleteGlyph->setObjectName("IncompleteGlyph");
  IncompleteGlyph->setGeometry(136, 376, 16, 16);
  IncompleteGlyph->setPixmap(LegendPicture(ItemList->Glyphs().Glyph(2)));
  IncompleteLegend = Legend(this, "IncompleteLegend", "= Incomplete Items", 153, 377);

  ReviewMarkedBtn = MakeButton(this, "ReviewMarkedBtn", "Review &Marked", {5, 401, 105, 25});
  ReviewIncompleteBtn =
      MakeButton(this, "ReviewIncompleteBtn", "Review &Incomplete", {117, 401, 105, 25});
  GradeNowBtn = MakeButton(this, "GradeNowBtn", "Grade Now", {228, 401, 97, 25});
  PrintListBtn = MakeButton(this, "PrintListBtn", "Print", {424, 401, 75, 25});
  ReviewItemBtn = MakeButton(this, "ReviewItemBtn", "&Review Item", {504, 401, 75, 25});
  ItemNumberEdit = new QLineEdit(this);
  ItemNumberEdit->setObjectName("ItemNumberEdit");
  ItemNumberEdit->setGeometry(584, 402, 33, 21);

  // A hidden edit used only as the print buffer. Its monospaced font is handed to the print job
  // with the text, so the row columns stay aligned on paper.
  PrintText = new QTextEdit(this);
  PrintText->setObjectName("PrintText");
  PrintText->setGeometry(16, 344, 600, 17);
  PrintText->setFont(platform::gui::MonoFontPixels(13));
  PrintText->setAcceptRichText(false);
  PrintText->setLineWrapMode(QTextEdit::NoWrap);
  platform::gui::WrapLongRunsAnywhere(PrintText->document());
  PrintText->hide();

  ItemList->OnDblClick = [this](components::TrsListBox*) { ItemListDblClick(); };

  platform::gui::GuardedConnect(ReviewMarkedBtn, &QPushButton::clicked, this,
                                &TItemReview::ReviewMarkedBtnClick);
  platform::gui::GuardedConnect(ReviewIncompleteBtn, &QPushButton::clicked, this,
                                &TItemReview::ReviewIncompleteBtnClick);
  platform::gui::GuardedConnect(GradeNowBtn, &QPushButton::clicked, this,
                                &TItemReview::GradeNowBtnClick);
  platform::gui::GuardedConnect(ReviewItemBtn, &QPushButton::clicked, this,
                                &TItemReview::ReviewItemBtnClick);
  platform::gui::GuardedConnect(PrintListBtn, &QPushButton::clicked, this,
                                &TItemReview::PrintListBtnClick);
}

void TItemReview::FormCreate() { CentreOnScreen(this); }

// Reads each row's text and markup end back from the list in row order, so the printout matches
// what is shown.
std::vector<TReviewRow> TItemReview::Rows() const {
  std::vector<TReviewRow> rows;
  rows.reserve(static_cast<std::size_t>(ItemList->Count()));
  for (int i = 0; i < ItemList->Count(); ++i) {
    rows.push_back({ItemList->Item(i), ItemList->MarkupEnd(i)});
  }
  return rows;
}

// Without a question window, the number lists and walk buttons are left as they are, but the rows
// are still rebuilt from the control form.
void TItemReview::FormShow() {
  TAppContext& ctx = Ctx();
  const TControlForm& control = *ctx.ControlForm;
  if (TQuestions* questions = ctx.Questions) {
    // The lists are rebuilt before their counts are read, so the enabled state of the walk buttons
    // reflects the current marks.
    Questions().RebuildNumberLists();
    ReviewMarkedBtn->setEnabled(questions->markedList->count() > 0);
    ReviewIncompleteBtn->setEnabled(questions->incompleteList->count() > 0);
    questions->ItemReviewBtn->show();
  }
  // Every show clears the list and rebuilds all rows.
  ItemList->ClearItems();
  // An item never reached (the time ran out before it) has no stored entries: it shows as
  // unmarked, incomplete and unanswered.
  const auto entry = [](const TTestList& list, int32_t i, const char* none) {
    return i < list.Count() ? list[i] : std::string(none);
  };
  // Items run from 1 because the lists are indexed by item number. With QuestionCount 3 and a
  // marked list of Count 2, item 1 gets its stored mark while items 2 and 3 get the default "o".
  for (int32_t i = 1, rows = RowCount(); i <= rows; ++i) {
    const TReviewRow row =
        ReviewRow(i, entry(control.marked, i, "o"), entry(control.incompletes, i, "I"),
                  entry(control.userAnswers, i, "     "), entry(control.QuestionList, i, ""));
    ItemList->AddItem(row.Text, row.MarkupEnd);
  }
}

// Set on every activation, not only the first.
void TItemReview::FormActivate() { Ctx().Test.ReviewFlag = 1; }

// The walk starts at the first entry of the marked list with Previous disabled. Next is also
// disabled when the list has a single entry. An empty list moves to no item, so
// RestoreMarkAndAnswers shows the current item.
void TItemReview::ReviewMarkedBtnClick() {
  TQuestions& q = Questions();
  q.NewNextBtn->hide();
  q.newPrevBtn->hide();
  q.NextMarkedBtn->setEnabled(true);
  q.PrevMarkedBtn->setEnabled(false);
  if (q.markedList->count() > 0) {
    GoToItem(ListNumber(q.markedList, 0));
    SetItemCaption();
  }
  if (q.markedList->count() == 1) q.NextMarkedBtn->setEnabled(false);
  RestoreMarkAndAnswers();
  q.PrevIncompleteBtn->hide();
  q.NextIncompleteBtn->hide();
  q.PrevMarkedBtn->show();
  q.NextMarkedBtn->show();
  q.show();
  CloseWindow(this);
}

// Unlike the marked walk, an empty incomplete list keeps the current item as it is.
void TItemReview::ReviewIncompleteBtnClick() {
  TQuestions& q = Questions();
  q.NewNextBtn->hide();
  q.newPrevBtn->hide();
  q.PrevIncompleteBtn->setEnabled(false);
  q.NextIncompleteBtn->setEnabled(true);
  if (q.incompleteList->count() > 0) Ctx().Test.CurrentItem = ListNumber(q.incompleteList, 0);
  // Before the first item there is no record to go to.
  if (Ctx().Test.CurrentItem >= 1) GoToItem(Ctx().Test.CurrentItem);
  SetItemCaption();
  if (q.incompleteList->count() == 1) q.NextIncompleteBtn->setEnabled(false);
  q.show();
  CloseWindow(this);
  RestoreMarkAndAnswers();
  q.PrevIncompleteBtn->show();
  q.NextIncompleteBtn->show();
  q.PrevMarkedBtn->hide();
  q.NextMarkedBtn->hide();
  q.show();
  CloseWindow(this);
}

// Grading is left entirely to the control form.
void TItemReview::GradeNowBtnClick() { Control().GradeTest(); }

void TItemReview::ReviewItemBtnClick() {
  // Every refusal leaves the focus in the number edit with its text selected, ready to retype.
  const auto refuse = [this](const char* text) {
    platform::gui::Services::Current().ShowMessage(text, this);
    ItemNumberEdit->setFocus();
    ItemNumberEdit->selectAll();
  };
  const QString text = ItemNumberEdit->text();
  if (text.isEmpty()) {
    refuse("You must enter a question number to review.");
    return;
  }
  // Reached only for non-empty text. A non-number makes StrToInt raise its conversion error, which
  // propagates out of this handler.
  const int32_t n = StrToInt(text);
  // The range is 1 to TestLength(), read at the moment of the click. With a length of 50, entries
  // of 0 and 51 are refused and 50 is shown.
  if (n > TestLength() || n < 1) {
    refuse("Invalid question number");
    return;
  }
  ShowReviewedItem(n);
}

void TItemReview::ItemListDblClick() {
  // List rows are 0-based and items 1-based, so row 0 is item 1.
  const int row = ItemList->ItemIndex();
  if (row < 0) return;
  ShowReviewedItem(row + 1);
}

// The row count comes from the question count, so every question gets a row.
int32_t TItemReview::RowCount() const { return Ctx().Test.QuestionCount; }

// Hides the chapter reference, the feedback, the topic list, Go To and both walk pairs, so only
// the plain next/previous pair remains. The item's state is set before the window is shown, and
// then the review closes.
void TItemReview::ShowReviewedItem(int32_t n) {
  TQuestions& q = Questions();
  for (QWidget* hidden : std::initializer_list<QWidget*>{
           q.ChapterRefControl(), q.FeedBackEdit, q.TopicList, q.GoToBtn, q.NextMarkedBtn,
           q.PrevMarkedBtn, q.NextIncompleteBtn, q.PrevIncompleteBtn}) {
    hidden->hide();
  }
  ShowItemState(n);
  q.NewNextBtn->show();
  q.newPrevBtn->show();
  q.show();
  CloseWindow(this);
}

void TItemReview::ShowItemState(int32_t n) {
  TQuestions& q = Questions();
  const TControlForm& control = Control();
  GoToItem(n);
  SetItemCaption();
  const std::string mark = EntryOr(control.marked, n, "o");
  const std::string answers = EntryOr(control.userAnswers, n, "     ");
  const std::string correct = EntryOr(control.correctAnswers, n, "");
  // A correct answer of 0 or 1 letters makes the boxes round with group 1. Two or more letters,
  // such as "AC", make them square check boxes with group 0.
  const bool single = correct.size() < 2;
  for (int i = 0; i < 5; ++i) {
    components::TrsSuperCheck* box = q.Box(i);
    box->SetCheckStyle(single ? components::TrsCheckModel::csRound
                              : components::TrsCheckModel::csSquareCheck);
    box->SetGroupID(single ? 1 : 0);
  }
  // Unlike RestoreMarkAndAnswers, the item counts as marked only when the whole entry is exactly
  // "M".
  q.MarkCheckBox->setChecked(mark == "M");
  for (int i = 0; i < 5; ++i) q.Box(i)->SetChecked(Contains(answers, char('A' + i)));
  // Box E (index 4) is shown only when its answer text is non-empty, so an item with four answers
  // shows four boxes.
  q.AnswerBoxes[4]->setVisible(!q.AnswerMemos[4]->Text().empty());
}

void TItemReview::PrintListBtnClick() { PrintRows(kPrintoutHeading); }

void TItemReview::PrintRows(const char* heading) {
  QStringList lines;
  // ReviewPrintout builds the lines from the heading and the current rows, and each line is
  // converted from the ANSI code page.
  for (const std::string& line : ReviewPrintout(heading, Rows())) {
    lines << AnsiToQString(line);
  }
  PrintText->setPlainText(lines.join('\n'));
  const platform::gui::ServiceResult result = platform::gui::Services::Current().Print(
      {"Item Review", PrintText->toPlainText(), PrintText->font()});
  // A failed print throws the service's error text as std::runtime_error.
  if (!result.ok) throw std::runtime_error(QStringToAnsi(result.error));
}

void TItemReview::FormClose() {
  // The question window comes back in place of the review: its texts are drawn afresh.
  TQuestions* q = Ctx().Questions;
  // When there is no question window, there is nothing to redraw.
  if (q == nullptr) return;
  for (QTextEdit* edit :
       std::initializer_list<QTextEdit*>{q->AnswerEdits[0], q->AnswerEdits[1], q->AnswerEdits[2],
                                         q->AnswerEdits[3], q->AnswerEdits[4], q->QuestionText}) {
    // repaint, unlike update, draws each viewport immediately instead of queueing the paint.
    edit->viewport()->repaint();
  }
}

// HandleOwnCloseEvent refuses closes that the program's own code did not start, and runs FormClose
// on the ones it accepts.
void TItemReview::closeEvent(QCloseEvent* event) {
  HandleOwnCloseEvent(event, this, [this] { FormClose(); });
}

}  // namespace app
