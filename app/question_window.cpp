/*
 * Builds the test's question window in code and shows the question table's current record in it.
 * The window is a fixed-size frame: a menu, a one-minute countdown, and the question and answer
 * edits over bevelled panels. Below them sit the navigation buttons, a reference box and a status
 * line, and hidden controls bound to the table's fields carry each record's values. Each move of
 * the table reaches QuestionTableDataChange, which picks a four- or five-answer layout, copies the
 * bound texts into the visible edits and refreshes the check styles, answer boxes and the marked
 * and incomplete lists. Before the first FormShow only state is kept, and ShowItem then does the
 * full show once. Copy keys on the edits are filtered into CopyItemClick, and the reference
 * buttons show feedback, a chapter or topics whose Goto opens a help book or a PDF viewer.
 */
#include "app/question_window.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QThread>
#include <algorithm>

#include "app/app_context.h"
#include "app/exhibit_window.h"
#include "app/launch_file.h"
#include "app/notes_window.h"
#include "app/test_controller.h"
#include "app/window_support.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace app {
namespace {

using components::TrsCheckModel;
using platform::gui::AnsiToQString;
using platform::gui::ColorFromBgr;
using platform::gui::GuardedConnect;
using platform::gui::QStringToAnsi;
using platform::gui::SetPlainTextLaidOutOnce;

// The client area below the menu; BuildClientArea fixes the window at this size plus the menu's
// height.
constexpr int kClientWidth = 628;
constexpr int kClientHeight = 412;
// Colours are given as $BBGGRR values and turned into QColor by ColorFromBgr.
constexpr uint32_t kSilver = 0xC0C0C0;
constexpr uint32_t kTeal = 0x808000;  // $BBGGRR
constexpr uint32_t kWhite = 0xFFFFFF;

// The answer rows of the two layouts that Part of the record moves switch between.
constexpr int kFiveEditTops[] = {85, 119, 156, 189, 222};
// Row i of each table is answer i (A to E); ApplyAnswerLayout moves rows 0 to 3, or 0 to 4 in the
// five-answer layout, and gives edits a height of 27 in that layout and 42 in the four-answer one.
constexpr int kFiveBoxTops[] = {84, 118, 155, 188, 221};
constexpr int kFourEditTops[] = {84, 127, 170, 213};
constexpr int kFourBoxTops[] = {84, 126, 169, 212};
// The widths FitAnswerWidths and FitQuestionWidth restore after each record's texts are set.
constexpr int kAnswerWidth = 537;
constexpr int kQuestionWidth = 577;

// A panel with a lowered outer and a raised inner bevel.
class TBevelPanel : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  // Replaces the frame's own drawing: a one-pixel outline dark at top and left and light at bottom
  // and right, then the same one pixel further in with the colours swapped, giving the
  // lowered-then-raised edge.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor light = Qt::white;
    const QColor dark = ColorFromBgr(0x808080);
    auto bevel = [&p](QRect r, const QColor& top_left, const QColor& bottom_right) {
      p.setPen(top_left);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(bottom_right);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    };
    const QRect outer = rect();
    bevel(outer, dark, light);
    bevel(outer.adjusted(1, 1, -1, -1), light, dark);
  }
};

// Without auto-fill a child widget does not paint its palette's Window colour, so the background
// would not show.
void FillWith(QWidget* widget, uint32_t bgr) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ColorFromBgr(bgr));
  widget->setPalette(palette);
}

// Every rich edit is frameless and never scrolls sideways, so long text wraps and only a vertical
// bar can appear; plain_read_only also stops typing and rich-text pastes.
TRichEdit* RichEdit(const char* name, QWidget* parent, int left, int top, int width, int height,
                    bool plain_read_only) {
  auto* edit = new TRichEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(left, top, width, height);
  edit->setFrameShape(QFrame::NoFrame);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (plain_read_only) {
    edit->setReadOnly(true);
    edit->setAcceptRichText(false);
  }
  return edit;
}

// Creates a hidden control tied to one field of `table`; these carry the record's values, and the
// visible edits receive copies of them.
template <typename Control>
Control* Bound(QWidget* parent, const char* name, components::TWenDbf* table, const char* field) {
  auto* control = new Control(parent);
  control->setObjectName(name);
  control->SetDataSource(table);
  control->SetDataField(field);
  control->hide();
  return control;
}

// A hidden list that holds item numbers as text for RebuildNumberLists.
QListWidget* NumberList(QWidget* parent, const char* name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->hide();
  return list;
}

}  // namespace

// Each time the document's laid-out size changes, DocumentSizeChanged decides whether to pass the
// change on as a resize request.
TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent) {
  platform::gui::WrapLongRunsAnywhere(document());
  QObject::connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                   this, [this] { DocumentSizeChanged(); });
}

// The request fires only when the edit's width is the same as at the previous size change, so a
// change that follows a resize only records the new width. Example: after a resize from 537 to 554
// the first change just stores 554, and a later change at 554 fires OnResizeRequest.
void TRichEdit::DocumentSizeChanged() {
  const bool same_width = width() == reported_width_;
  reported_width_ = width();
  if (same_width && OnResizeRequest) platform::gui::RunGuarded(OnResizeRequest);
}

// The build steps run in this order because BuildClientArea needs the menu's height, and every
// later step places its controls in ClientArea.
TQuestions::TQuestions() : FormActivation(this) {
  setObjectName("Questions");
  setWindowTitle("Item 1");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  FillWith(this, kSilver);

  QuestionTable = std::make_unique<components::TWenDbf>();
  QuestionTable->SetName("QuestionTable");
  QuestionTable->CreateIndex = components::ciNotFound;
  // The move that fires it runs inside a handler, which is guarded.
  QuestionTable->OnDataChange = [this](components::TWenDataSource* sender,
                                       components::TWenField* field) {
    QuestionTableDataChange(sender, field);
  };

  // The menu, the countdown, the client area, the item area, the buttons, the reference box, the
  // status line, the number lists and the bound fields are built in that order.
  BuildMenu();
  KeySender = std::make_unique<components::TSendKeys>();
  BuildCountdown();
  BuildClientArea();
  BuildItemArea();
  BuildButtons();
  BuildReferenceBox();
  BuildStatusBar();
  BuildNumberLists();
  BindFields();
}

void TQuestions::BuildMenu() {
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  FileMenu = MainMenu->addMenu("&File");
  FileMenu->setObjectName("FileMenu");
  ExitItem = FileMenu->addAction("E&xit");
  ExitItem->setObjectName("ExitItem");
  // Menu and button handlers are connected through GuardedConnect, so each runs guarded.
  platform::gui::GuardedConnect(ExitItem, &QAction::triggered, this, &TQuestions::ExitItemClick);
  EditMenu = MainMenu->addMenu("&Edit");
  EditMenu->setObjectName("EditMenu");
  CopyItem = EditMenu->addAction("Copy");
  CopyItem->setObjectName("CopyItem");
  // Ctrl+C on the menu; inside the edits the same key is taken by eventFilter instead, which keeps
  // this shortcut from firing as well.
  CopyItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  platform::gui::GuardedConnect(CopyItem, &QAction::triggered, this, &TQuestions::CopyItemClick);
  CopyQuestionItem = EditMenu->addAction("Copy Question to Clipboard");
  CopyQuestionItem->setObjectName("CopyQuestionItem");
  CopyQuestionItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  platform::gui::GuardedConnect(CopyQuestionItem, &QAction::triggered, this,
                                &TQuestions::CopyQuestionItemClick);
  OptionsMenu = MainMenu->addMenu("&Options");
  OptionsMenu->setObjectName("OptionsMenu");
  OpenNotesItem = OptionsMenu->addAction("&Open Notes");
  OpenNotesItem->setObjectName("OpenNotesItem");
  platform::gui::GuardedConnect(OpenNotesItem, &QAction::triggered, this,
                                &TQuestions::OpenNotesItemClick);
  StartOverItem = OptionsMenu->addAction("Start Over");
  StartOverItem->setObjectName("StartOverItem");
  platform::gui::GuardedConnect(StartOverItem, &QAction::triggered, this,
                                &TQuestions::StartOverItemClick);
}

void TQuestions::BuildCountdown() {
  Countdown = new QTimer(this);
  Countdown->setObjectName("Countdown");
  // The countdown ticks once a minute and starts when the window is built, not when it is first
  // shown.
  Countdown->setInterval(60000);
  platform::gui::GuardedConnect(Countdown, &QTimer::timeout, this, &TQuestions::CountdownTimer);
  Countdown->start();
}

void TQuestions::BuildClientArea() {
  // The menu sits at the top with its natural height, and the client area of 628 by 412 lies
  // directly below it.
  const int menu_height = MainMenu->sizeHint().height();
  MainMenu->setGeometry(0, 0, kClientWidth, menu_height);
  setFixedSize(kClientWidth, kClientHeight + menu_height);
  ClientArea = new QWidget(this);
  ClientArea->setObjectName("ClientArea");
  ClientArea->setGeometry(0, menu_height, kClientWidth, kClientHeight);
}

void TQuestions::BuildItemArea() {
  QWidget* client = ClientArea;

  ItemPanel = new TBevelPanel(client);
  ItemPanel->setObjectName("ItemPanel");
  ItemPanel->setGeometry(4, 5, 623, 343);
  FillWith(ItemPanel, kSilver);
  ItemPage = new QFrame(ItemPanel);
  ItemPage->setObjectName("ItemPage");
  ItemPage->setGeometry(7, 6, 612, 259);
  FillWith(ItemPage, kWhite);
  QuestionBand = new QFrame(ItemPage);
  QuestionBand->setObjectName("QuestionBand");
  // The band starts one pixel outside the page and is two pixels wider, so it covers the page's
  // top and side edges.
  QuestionBand->setGeometry(-1, -1, 614, 70);
  FillWith(QuestionBand, kTeal);
  ShowAnswersBtn = MakeButton(ItemPanel, "ShowAnswersBtn", "Show &Answers", {512, 273, 105, 30});
  ShowRefsBtn = MakeButton(ItemPanel, "ShowRefsBtn", "Show &References", {512, 307, 105, 30});

  // The question and the answers lie over the panels, at positions in the client area.
  QuestionText = RichEdit("QuestionText", client, 22, 15, kQuestionWidth, 64, true);
  {
    QPalette palette = QuestionText->palette();
    palette.setColor(QPalette::Base, ColorFromBgr(kTeal));
    palette.setColor(QPalette::Text, Qt::white);
    QuestionText->setPalette(palette);
    QFont bold = QuestionText->font();
    bold.setBold(true);
    QuestionText->setFont(bold);
  }
  // The designed rows of the five boxes; the fifth box is hidden until a five-answer layout or its
  // memo shows it.
  const int box_tops[] = {83, 126, 169, 212, 248};
  for (int i = 0; i < 5; ++i) {
    auto* box = new components::TrsSuperCheck(client);
    box->setObjectName(QString("AnswerBox") + QChar('A' + i));
    box->SetAutoSizeText(false);
    box->SetCaption(std::string(1, static_cast<char>('A' + i)) + ".");
    box->SetColor(kWhite);
    box->setGeometry(19, box_tops[i], i == 3 ? 30 : 29, 15);
    AnswerBoxes[i] = box;
  }
  // Only box A starts with a square check; SetCheckStyles later gives all five the same style.
  AnswerBoxes[0]->SetCheckStyle(TrsCheckModel::csSquareCheck);
  AnswerBoxes[4]->hide();
  AnswerEdits[0] = RichEdit("AnswerEditA", client, 54, 84, kAnswerWidth, 41, false);
  AnswerEdits[1] = RichEdit("AnswerEditB", client, 54, 127, kAnswerWidth, 41, true);
  AnswerEdits[2] = RichEdit("AnswerEditC", client, 54, 171, kAnswerWidth, 41, true);
  AnswerEdits[3] = RichEdit("AnswerEditD", client, 54, 214, kAnswerWidth, 41, true);
  AnswerEdits[4] = RichEdit("AnswerEditE", client, 54, 241, kAnswerWidth, 27, true);
  AnswerEdits[4]->hide();
  for (int i = 0; i < 5; ++i) {
    // Each edit's request carries its own index, captured by value.
    AnswerEdits[i]->OnResizeRequest = [this, i] { AnswerEditResizeRequest(i); };
  }
  QuestionText->OnResizeRequest = [this] { QuestionTextResizeRequest(); };
  // Copies go through CopyItemClick alone: the edits' own copy keys are routed there, and they
  // have no menu of their own that would copy past it.
  for (TRichEdit* edit : {AnswerEdits[0], AnswerEdits[1], AnswerEdits[2], AnswerEdits[3],
                          AnswerEdits[4], QuestionText}) {
    edit->installEventFilter(this);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
  }
}

void TQuestions::BuildButtons() {
  QWidget* client = ClientArea;

  MarkCheckBox = new QCheckBox("&Mark Question", client);
  MarkCheckBox->setObjectName("MarkCheckBox");
  MarkCheckBox->setGeometry(11, 364, 107, 17);
  {
    QFont bold = MarkCheckBox->font();
    bold.setBold(true);
    MarkCheckBox->setFont(bold);
  }
  MarkCheckBox->setToolTip("Check this box to more easily return to this question.");
  // The bold caption in our font may be wider than the box was drawn for: it is not cut.
  MarkCheckBox->resize(std::max(107, MarkCheckBox->sizeHint().width()), 17);
  // Disabled until EnableExhibit finds an exhibit file name in the record.
  ExhibitBtn = MakeButton(client, "ExhibitBtn", "&Exhibit", {296, 352, 105, 40});
  ExhibitBtn->setEnabled(false);
  newPrevBtn = MakeButton(client, "newPrevBtn", "&Previous", {408, 352, 103, 40});
  NewNextBtn = MakeButton(client, "NewNextBtn", "&Next", {517, 352, 104, 40});
  ItemReviewBtn = MakeButton(client, "ItemReviewBtn", "Item Review", {185, 352, 105, 40});
  // The review walk buttons take the same places as Previous and Next and start hidden.
  NextMarkedBtn = MakeButton(client, "NextMarkedBtn", "Next &Marked", {516, 352, 105, 40});
  PrevMarkedBtn = MakeButton(client, "PrevMarkedBtn", "Previous Marked", {406, 352, 105, 40});
  NextIncompleteBtn =
      MakeButton(client, "NextIncompleteBtn", "Next &Incomplete", {516, 352, 105, 40});
  PrevIncompleteBtn =
      MakeButton(client, "PrevIncompleteBtn", "Prev Incomplete", {406, 352, 105, 40});
  for (QPushButton* walk :
       {ItemReviewBtn, NextMarkedBtn, PrevMarkedBtn, NextIncompleteBtn, PrevIncompleteBtn}) {
    walk->hide();
  }
  GuardedConnect(ExhibitBtn, &QPushButton::clicked, this, &TQuestions::ExhibitBtnClick);
  GuardedConnect(newPrevBtn, &QPushButton::clicked, this, &TQuestions::newPrevBtnClick);
  GuardedConnect(NewNextBtn, &QPushButton::clicked, this, &TQuestions::NewNextBtnClick);
  GuardedConnect(ItemReviewBtn, &QPushButton::clicked, this, &TQuestions::ItemReviewBtnClick);
  GuardedConnect(NextMarkedBtn, &QPushButton::clicked, this, &TQuestions::NextMarkedBtnClick);
  GuardedConnect(PrevMarkedBtn, &QPushButton::clicked, this, &TQuestions::PrevMarkedBtnClick);
  GuardedConnect(NextIncompleteBtn, &QPushButton::clicked, this,
                 &TQuestions::NextIncompleteBtnClick);
  GuardedConnect(PrevIncompleteBtn, &QPushButton::clicked, this,
                 &TQuestions::PrevIncompleteBtnClick);
  GuardedConnect(ShowAnswersBtn, &QPushButton::clicked, this, &TQuestions::ShowAnswersBtnClick);
  GuardedConnect(ShowRefsBtn, &QPushButton::clicked, this, &TQuestions::ShowRefsBtnClick);
}

void TQuestions::BuildReferenceBox() {
  QWidget* client = ClientArea;
  components::TWenDbf* table = QuestionTable.get();
  ReferenceBox = new QGroupBox(client);
  ReferenceBox->setObjectName("ReferenceBox");
  ReferenceBox->setGeometry(13, 272, 496, 71);
  // The feedback, the chapter field and the topic list all occupy the same area of the reference
  // box; the button handlers show one of them at a time and HideReferences hides all.
  FeedBackEdit = RichEdit("FeedBackEdit", ReferenceBox, 8, 11, 482, 54, true);
  SetEditColor(FeedBackEdit, ColorFromBgr(kSilver));
  FeedBackEdit->hide();
  ChapterRef = Bound<components::TWenEdit>(ReferenceBox, "ChapterRef", table, "chapter");
  ChapterRef->setGeometry(8, 11, 482, 54);
  ChapterRef->setFrame(false);
  {
    QPalette palette = ChapterRef->palette();
    palette.setColor(QPalette::Base, ColorFromBgr(kSilver));
    ChapterRef->setPalette(palette);
  }
  TopicList = new QListWidget(ReferenceBox);
  TopicList->setObjectName("TopicList");
  TopicList->setGeometry(8, 12, 401, 53);
  {
    QPalette palette = TopicList->palette();
    palette.setColor(QPalette::Base, ColorFromBgr(kSilver));
    TopicList->setPalette(palette);
  }
  TopicList->hide();
  GoToBtn = MakeButton(ReferenceBox, "GoToBtn", "&Goto", {416, 11, 74, 54});
  GoToBtn->hide();
  GuardedConnect(GoToBtn, &QPushButton::clicked, this, &TQuestions::GoToBtnClick);
  GuardedConnect(TopicList, &QListWidget::itemDoubleClicked, this, &TQuestions::TopicListDblClick);
}

void TQuestions::BuildStatusBar() {
  QWidget* client = ClientArea;
  // A 19-pixel status line along the bottom of the client area.
  StatusLine = new TStatusBar(client);
  StatusLine->setObjectName("StatusLine");
  StatusLine->setGeometry(0, kClientHeight - 19, kClientWidth, 19);
}

void TQuestions::BuildNumberLists() {
  QWidget* client = ClientArea;
  // Each kind of number has two lists: the plain one in ascending order and the P one in
  // descending order, as RebuildNumberLists fills them.
  incompleteList = NumberList(client, "incompleteList");
  markedList = NumberList(client, "markedList");
  incompleteListP = NumberList(client, "incompleteListP");
  markedListP = NumberList(client, "markedListP");
}

void TQuestions::BindFields() {
  QWidget* client = ClientArea;
  components::TWenDbf* table = QuestionTable.get();
  using components::TWenCheckBox;
  using components::TWenEdit;
  using components::TWenMemo;
  // The memos hold the raw question, answer and feedback fields; ShowTexts and ShowAnswersBtnClick
  // copy their plain text into the visible edits.
  QuestionMemo = Bound<TWenMemo>(client, "QuestionMemo", table, "question");
  AnswerMemos[0] = Bound<TWenMemo>(client, "AnswerMemoA", table, "answera");
  AnswerMemos[1] = Bound<TWenMemo>(client, "AnswerMemoB", table, "answerb");
  AnswerMemos[2] = Bound<TWenMemo>(client, "AnswerMemoC", table, "answerc");
  AnswerMemos[3] = Bound<TWenMemo>(client, "AnswerMemoD", table, "answerd");
  AnswerMemos[4] = Bound<TWenMemo>(client, "AnswerMemoE", table, "answere");
  FeedbackMemo = Bound<TWenMemo>(client, "FeedbackMemo", table, "feedback");
  // Only answer A's memo has its text change connected.
  GuardedConnect(AnswerMemos[0], &QPlainTextEdit::textChanged, this,
                 &TQuestions::AnswerMemoAChange);
  // The correct flags read the record's checka to checke fields, where "true" means checked;
  // SetCheckStyles and ShowAnswersBtnClick count or test them.
  for (int i = 0; i < 5; ++i) {
    const std::string field = std::string("check") + static_cast<char>('a' + i);
    auto* box = new TWenCheckBox(client);
    box->setObjectName(QString("CorrectFlag") + QChar('A' + i));
    box->SetValueChecked("true");
    box->SetValueUnChecked("false");
    box->SetDataSource(table);
    box->SetDataField(field);
    box->hide();
    CorrectFlags[i] = box;
  }
  WenSelectNote = Bound<components::TWenText>(client, "WenSelectNote", table, "selectnote");
  Objective = Bound<TWenEdit>(client, "Objective", table, "objective");
  ExhibitFile = Bound<TWenEdit>(client, "ExhibitFile", table, "exhibfile");
  Topic1 = Bound<TWenEdit>(client, "Topic1", table, "topic1");
  Topic2 = Bound<TWenEdit>(client, "Topic2", table, "topic2");
  Topic3 = Bound<TWenEdit>(client, "Topic3", table, "topic3");
  top1help = Bound<TWenEdit>(client, "top1help", table, "top1help");
  top2help = Bound<TWenEdit>(client, "top2help", table, "top2help");
  top3help = Bound<TWenEdit>(client, "top3help", table, "top3help");
  top1acropg = Bound<TWenEdit>(client, "top1acropg", table, "top1acropg");
  top2acropg = Bound<TWenEdit>(client, "top2acropg", table, "top2acropg");
  top3acropg = Bound<TWenEdit>(client, "top3acropg", table, "top3acropg");
  // A hidden rich edit that CopyQuestionItemClick uses to assemble the whole item before putting
  // it on the clipboard.
  ClipboardText = RichEdit("ClipboardText", client, 16, 96, 601, 89, false);
  ClipboardText->hide();
  RecNoEdit = new QLineEdit(client);
  RecNoEdit->setObjectName("RecNoEdit");
  RecNoEdit->hide();
  CurrRecEdit = new QLineEdit(client);
  CurrRecEdit->setObjectName("CurrRecEdit");
  CurrRecEdit->hide();
}

TQuestions::~TQuestions() {
  // The bound controls go before the table: a table that goes first leaves them showing no
  // field, and the memos' change would reach this half-destroyed window.
  delete ClientArea;
}

// Returns early when the colour already matches, so an unchanged colour sets no new palette.
void TQuestions::SetEditColor(QTextEdit* edit, const QColor& color) {
  QPalette palette = edit->palette();
  if (palette.color(QPalette::Base) == color) return;
  palette.setColor(QPalette::Base, color);
  edit->setPalette(palette);
}

// The index must be 0 to 4 (A to E); none of these accessors checks it.
components::TrsSuperCheck* TQuestions::Box(int index) const { return AnswerBoxes[index]; }

TRichEdit* TQuestions::AnswerEdit(int index) const { return AnswerEdits[index]; }

components::TWenMemo* TQuestions::AnswerMemo(int index) const { return AnswerMemos[index]; }

components::TWenCheckBox* TQuestions::CorrectFlag(int index) const { return CorrectFlags[index]; }

// ---- Creation, activation, closing

void TQuestions::FormCreate() {
  // CurrentItem is set to 0 and ReviewFlag to 1 when the window is created, and the window is
  // centred on the screen.
  Ctx().Test.CurrentItem = 0;
  CentreOnScreen(this);
  Ctx().Test.ReviewFlag = 1;
}

// Only the first show does the full show. shown_once_ is set before ShowItem, so the paths that
// test it, SetBoxStyle and ShowItemState, already take their full branch during it.
void TQuestions::FormShow() {
  if (shown_once_) return;
  shown_once_ = true;
  ShowItem();
}

// Each activation refreshes the status line, so the minutes left are current.
void TQuestions::FormActivate() { StatusLine->SetSimpleText(StatusText()); }

// Closing this window ends the whole program, as Exit does.
void TQuestions::FormClose() { platform::gui::Services::Current().Quit(); }

void TQuestions::closeEvent(QCloseEvent* event) {
  HandleCloseEvent(event, [this] { FormClose(); });
}

void TQuestions::ExitItemClick() { platform::gui::Services::Current().Quit(); }

void TQuestions::ExhibitBtnClick() {
  if (Ctx().ExhibitWnd != nullptr) Ctx().ExhibitWnd->show();
}

// While ShowTexts fills the edits the request is ignored; a later size change with the width
// unchanged widens the edit to 554 until the next record's FitAnswerWidths sets it back to 537.
void TQuestions::AnswerEditResizeRequest(int index) {
  if (answer_widths_follow_) return;
  AnswerEdits[index]->resize(554, AnswerEdits[index]->height());
}
// The same for the question: it widens to 594 outside ShowTexts, and FitQuestionWidth returns it
// to 577.
void TQuestions::QuestionTextResizeRequest() {
  if (question_width_follows_) return;
  if (QuestionText->width() != 594) QuestionText->resize(594, QuestionText->height());
}

// For example, a select note "Choose one." gives "Choose one.  Time remaining: 45 minutes" when 45
// minutes are left.
QString TQuestions::StatusText() const {
  return AnsiToQString(WenSelectNote->Caption()) +
         QString("  Time remaining: %1 minutes").arg(Ctx().Values.MinutesLeft);
}

// ---- Showing an item

void TQuestions::QuestionTableDataChange(components::TWenDataSource*, components::TWenField*) {
  // Before the first show only the item's state follows the moves: the pool walk, the build
  // and the start window's reopening of the table set no control's text.
  const bool show = shown_once_;
  // The layout is chosen now when the window has been shown, or while it is still designed.
  // Example: from alDesigned a record whose fifth answer has 2 or more characters switches to
  // alFiveAnswers, and from then on, before the first show, moves only mark the choice as owed.
  if (!show && layout_ != alDesigned) {
    // Once the designed layout is left the layout follows the current record alone: the walk
    // leaves the choice (and the fifth answer's memo read) to the first show.
    layout_owed_ = true;
  } else {
    const TAnswerLayout before = layout_;
    ChooseAnswerLayout();
    // The rows are moved only after the first show, and only when the layout changed; ShowItem
    // does the first placement itself.
    if (show && layout_ != before) ApplyAnswerLayout();
  }
  if (show) ShowRecord();
  ShowItemState();
}

// The first full show: place the rows (settling any owed choice), show the record, then the boxes
// and item state with the stored style applied.
void TQuestions::ShowItem() {
  ApplyAnswerLayout();
  ShowRecord();
  ShowItemStateFirst();
}

// Before the first show only the check style is recorded and the number lists rebuilt; the boxes,
// the item state and the repaint wait for the show.
void TQuestions::ShowItemState() {
  const bool show = shown_once_;
  if (show) ClearAnswerBoxes();
  SetCheckStyles();
  if (show) ShowAnswerBoxes();
  RebuildNumberLists();
  if (show) {
    RestoreItemState();
    Repaint();
  }
}

// Unlike ShowItemState this always applies the recorded box style, since SetBoxStyle did not apply
// it before the window was shown.
void TQuestions::ShowItemStateFirst() {
  ClearAnswerBoxes();
  ApplyBoxStyle();
  ShowAnswerBoxes();
  RestoreItemState();
  Repaint();
}

// The choice owed by moves before the first show is settled on first read, so layout_ and
// layout_owed_ change in a const method.
TQuestions::TAnswerLayout TQuestions::AnswerLayout() const {
  if (layout_owed_) ChooseAnswerLayout();
  return layout_;
}

// A fifth answer of more than one character means five answers. A text of 0 or 1 characters turns
// five into four but leaves the designed layout designed; example: size 1 from alFiveAnswers gives
// alFourAnswers.
void TQuestions::ChooseAnswerLayout() const {
  layout_owed_ = false;
  const size_t fifth = AnswerMemos[4]->Text().size();
  if (fifth > 1 && layout_ != alFiveAnswers) layout_ = alFiveAnswers;
  if (fifth < 2 && layout_ == alFiveAnswers) layout_ = alFourAnswers;
}

void TQuestions::ApplyAnswerLayout() {
  // The designed layout keeps the geometry set in BuildItemArea.
  if (AnswerLayout() == alDesigned) return;
  const bool five = layout_ == alFiveAnswers;
  const int* const edit_tops = five ? kFiveEditTops : kFourEditTops;
  const int* const box_tops = five ? kFiveBoxTops : kFourBoxTops;
  for (int i = 0; i < (five ? 5 : 4); ++i) {
    TRichEdit* edit = AnswerEdit(i);
    // Only the top and height change; the left edge and width stay as they are.
    edit->setGeometry(edit->x(), edit_tops[i], edit->width(), five ? 27 : 42);
    components::TrsSuperCheck* box = Box(i);
    box->move(box->x(), box_tops[i]);
  }
  // Afterwards ShowAnswerBoxes sets box E's visibility again from its memo's lines.
  AnswerEdits[4]->setVisible(five);
  AnswerBoxes[4]->setVisible(five);
}

// The previous record's references are hidden, the texts are copied in, the widths are restored
// after any widening and the answer colours go back to white, which clears Show Answers' yellow.
void TQuestions::ShowRecord() {
  StatusLine->SetSimpleText(StatusText());
  HideReferences();
  ShowTexts(true);
  FitQuestionWidth();
  FitAnswerWidths();
  for (int i = 0; i < 5; ++i) SetEditColor(AnswerEdit(i), Qt::white);
  EnableExhibit();
}

void TQuestions::ClearAnswerBoxes() {
  // Focus moves to box A before all five boxes are unchecked.
  AnswerBoxes[0]->setFocus();
  for (int i = 0; i < 5; ++i) Box(i)->SetChecked(false);
}

void TQuestions::FitAnswerWidths() {
  for (int i = 0; i < 5; ++i) {
    TRichEdit* edit = AnswerEdit(i);
    // An edit is resized only when its width differs from 537.
    if (edit->width() != kAnswerWidth) edit->resize(kAnswerWidth, edit->height());
  }
}

void TQuestions::HideReferences() {
  for (QWidget* reference : {ChapterRefControl(), static_cast<QWidget*>(FeedBackEdit),
                             static_cast<QWidget*>(TopicList), static_cast<QWidget*>(GoToBtn)}) {
    reference->hide();
  }
}

// Both follow flags are set while the texts are set, so the size changes they cause raise no
// widening. The scope guard clears the flags on every way out.
void TQuestions::ShowTexts(bool answer_widths_follow) {
  question_width_follows_ = true;
  answer_widths_follow_ = answer_widths_follow;
  const auto done =
      qScopeGuard([this] { question_width_follows_ = answer_widths_follow_ = false; });
  // Plain text always: Qt would take an answer such as "<b>" for rich text.
  for (int i = 0; i < 5; ++i) SetPlainTextLaidOutOnce(AnswerEdit(i), AnswerMemo(i)->toPlainText());
  SetPlainTextLaidOutOnce(QuestionText, QuestionMemo->toPlainText());
}

void TQuestions::FitQuestionWidth() {
  if (QuestionText->width() != kQuestionWidth)
    QuestionText->resize(kQuestionWidth, QuestionText->height());
}

void TQuestions::EnableExhibit() { ExhibitBtn->setEnabled(!ExhibitFile->text().isEmpty()); }

// Counts the correct flags. More than one gives square checks in group 0, and exactly one gives
// round checks in group 1. Example: checkb and checkd true gives 2, so square checks in group 0.
void TQuestions::SetCheckStyles() {
  int correct = 0;
  for (int i = 0; i < 5; ++i) {
    if (CorrectFlag(i)->checkState() == Qt::Checked) ++correct;
  }
  // No correct flag leaves the style of the previous record.
  if (correct == 0) return;  // the previous record's style stays
  SetBoxStyle(correct > 1 ? TrsCheckModel::csSquareCheck : TrsCheckModel::csRound,
              correct > 1 ? 0 : 1);
}

// The style is stored for ShowItemStateFirst and is applied at once only after the first show.
void TQuestions::SetBoxStyle(components::TrsCheckModel::TCheckStyle style, int16_t group) {
  box_style_ = {style, group};
  if (shown_once_) ApplyBoxStyle();
}

void TQuestions::ApplyBoxStyle() {
  if (!box_style_) return;  // the boxes keep their designed styles
  for (int i = 0; i < 5; ++i) {
    components::TrsSuperCheck* box = Box(i);
    // Only a style or group that differs is set on a box.
    if (box->CheckStyle() != box_style_->first) box->SetCheckStyle(box_style_->first);
    if (box->GroupID() != box_style_->second) box->SetGroupID(box_style_->second);
  }
}

void TQuestions::ShowAnswerBoxes() {
  // Boxes C to E show only when their memo has any line; A and B are never hidden here.
  AnswerBoxes[2]->setVisible(!AnswerMemos[2]->Lines().empty());
  AnswerBoxes[3]->setVisible(!AnswerMemos[3]->Lines().empty());
  AnswerBoxes[4]->setVisible(!AnswerMemos[4]->Lines().empty());
}

// The lists are emptied, then refilled from the controller's lists when a controller exists;
// without one they stay empty.
void TQuestions::RebuildNumberLists() {
  const std::pair<QListWidget*, QListWidget*> lists[] = {{incompleteList, incompleteListP},
                                                         {markedList, markedListP}};
  for (const auto& [up, down] : lists) {
    if (up->count() > 0) up->clear();
    if (down->count() > 0) down->clear();
  }
  const TControlForm* control = Ctx().ControlForm;
  if (control == nullptr) return;
  const std::pair<const TTestList*, const char*> sources[] = {{&control->incompletes, "I"},
                                                              {&control->marked, "M"}};
  for (int l = 0; l < 2; ++l) {
    const TTestList& source = *sources[l].first;
    // Entries start at 1, so item numbers are 1-based and slot 0 is never listed. Example: marked
    // entries "M" at 2 and 4 give markedList 2, 4 and markedListP 4, 2.
    for (int32_t k = 1; k < source.Count(); ++k) {
      if (source[k] != sources[l].second) continue;
      lists[l].first->addItem(QString::number(k));
      lists[l].second->insertItem(0, QString::number(k));
    }
  }
}

// Text edits draw in their viewport, so updating the window alone would not repaint their text.
void TQuestions::Repaint() {
  update();
  for (TRichEdit* edit : {AnswerEdits[0], AnswerEdits[1], AnswerEdits[2], AnswerEdits[3],
                          AnswerEdits[4], QuestionText})
    edit->viewport()->update();
}

// ---- Answers and references

void TQuestions::ShowAnswersBtnClick() {
  GoToBtn->hide();
  FeedBackEdit->setPlainText(FeedbackMemo->toPlainText());
  // The feedback box appears only when the record has feedback text.
  FeedBackEdit->setVisible(!FeedBackEdit->toPlainText().isEmpty());
  TopicList->hide();
  ChapterRefControl()->hide();
  for (int i = 0; i < 5; ++i) {
    // Every answer whose correct flag is checked turns yellow; the next ShowRecord makes it white
    // again.
    if (CorrectFlag(i)->checkState() == Qt::Checked)
      SetEditColor(AnswerEdit(i), QColor(255, 255, 0));
  }
}

void TQuestions::ShowRefsBtnClick() {
  const TStartUpValues& v = Ctx().Values;
  FeedBackEdit->hide();
  QWidget* const chapter = ChapterRefControl();
  // With ShowChapter "1" the chapter is shown; if links are off this is the final state, because
  // the return below follows.
  if (v.ShowChapter == "1") {
    chapter->show();
    FeedBackEdit->hide();
    TopicList->hide();
  } else {
    chapter->hide();
  }
  TopicList->clear();
  if (v.ShowLinks != "1") return;
  // Empty topics get no line, so with only Topic2 filled the list has one line that carries topic
  // number 2.
  const components::TWenEdit* const topics[] = {Topic1, Topic2, Topic3};
  for (int i = 0; i < 3; ++i) {
    if (topics[i]->text().isEmpty()) continue;
    // Each line keeps its topic: Goto uses that topic's help context and page.
    auto* line = new QListWidgetItem(topics[i]->text(), TopicList);
    line->setData(Qt::UserRole, i + 1);
  }
  // With links on, the chapter is hidden again and the topic list takes the area, or nothing shows
  // when no topic has text.
  chapter->hide();
  FeedBackEdit->hide();
  if (TopicList->count() > 0) {
    TopicList->show();
    GoToBtn->show();
    TopicList->setCurrentRow(0);
  } else {
    TopicList->hide();
  }
}

// Gives the topic number, 1 to 3, stored on the line, or 0 when the line does not exist.
int TQuestions::TopicOfLine(int line) const {
  const QListWidgetItem* item = TopicList->item(line);
  return item != nullptr ? item->data(Qt::UserRole).toInt() : 0;
}

void TQuestions::GoToBtnClick() { GoToSelectedTopic(); }

void TQuestions::TopicListDblClick() { GoToSelectedTopic(); }

void TQuestions::GoToSelectedTopic() {
  const QList<QListWidgetItem*> selected = TopicList->selectedItems();
  if (selected.isEmpty()) return;
  const int topic = TopicOfLine(TopicList->row(selected.front()));
  if (topic < 1 || topic > 3) return;
  const components::TWenEdit* const help[] = {top1help, top2help, top3help};
  const components::TWenEdit* const pages[] = {top1acropg, top2acropg, top3acropg};
  const TStartUpValues& v = Ctx().Values;
  platform::gui::Services& services = platform::gui::Services::Current();
  // A help book is opened only while the topic list is visible; an Acrobat book needs no such
  // condition.
  const bool help_book = v.BookFormatValue == "Help" && !TopicList->isHidden();
  const bool pdf_book = v.BookFormatValue == "Acrobat";
  if (!help_book && !pdf_book) return;
  // Without its book the jump can open nothing: the user is told which file is missing.
  const QString book = LaunchPath(v.AppDir + v.BookFile);
  if (!QFileInfo::exists(book)) {
    services.ShowMessage(QString("The book file %1 cannot be found.").arg(book), this);
    return;
  }
  if (help_book) {
    // The help context is the number in the chosen topic's help field.
    const int32_t context = StrToInt(help[topic - 1]->text());
    const platform::gui::ServiceResult shown = services.ShowHelp(book, context);
    if (!shown.ok) services.ShowMessage(shown.error, this);
  }
  // An Acrobat book jumps to the page in the chosen topic's page field.
  if (pdf_book) JumpToPage(QStringToAnsi(pages[topic - 1]->text()));
}

void TQuestions::JumpToPage(const std::string& page) {
  const TStartUpValues& v = Ctx().Values;
  const std::string book = v.AppDir + v.BookFile;
  // The key sender gives control characters, the upper bytes and the modifier codes meanings of
  // their own (Escape, F1, Ctrl down ...): of the page field only its digits are typed.
  std::string digits;
  // Example: a page field "p. 12a" leaves the digits "12".
  for (const char c : page) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // No keys without the viewer: they would reach whatever window is in front.
  if (LaunchFile(book, "", "", 5) <= 32) return;
  // This check comes after the launch, so the book still opens when the page field has no digits.
  if (digits.empty()) return;  // no page to go to: the book stays where it opened
  // The viewer's title carries the book's name as it was opened (found regardless of case).
  const std::string name = QStringToAnsi(QFileInfo(LaunchPath(book)).fileName());
  if (!KeySender->SendKeysTo("Acrobat Reader - [" + name + "]",
                             "\xFC"
                             "5\xFD")) {
    return;
  }
  // The page goes only into the viewer's Go To Page dialog, once that is up.
  QElapsedTimer waited;
  waited.start();
  // Waits up to kGoToPageWaitMs in 20 ms steps; non-input events keep being processed so the
  // window still repaints, and a timeout sends nothing.
  while (KeySender->FindWindowByTitle("Go To Page") == 0) {
    if (waited.elapsed() >= kGoToPageWaitMs) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(20);
  }
  // The digits are typed, followed by Enter.
  KeySender->SendKeysTo("Go To Page", digits + "\r");
}

// ---- The clipboard

namespace {

// The HTML of `fragment` in `font` and `color` throughout: the form rich text is pasted in.
QString FragmentHtml(const QTextDocumentFragment& fragment, const QFont& font,
                     const QColor& color) {
  // A scratch document takes the fragment, and the given font and colour are merged over all of
  // its text before it is turned into HTML.
  QTextDocument document;
  document.setDefaultFont(font);
  QTextCursor cursor(&document);
  cursor.insertFragment(fragment);
  cursor.select(QTextCursor::Document);
  QTextCharFormat format;
  format.setForeground(color);
  format.setFont(font, QTextCharFormat::FontPropertiesAll);
  cursor.mergeCharFormat(format);
  return document.toHtml();
}

}  // namespace

bool TQuestions::IsCopyKey(QEvent* event) {
  // Both the key press and the shortcut override before it are recognised, as the platform's copy
  // key or a plain Ctrl+C.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  return key->matches(QKeySequence::Copy) ||
         (key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier);
}

bool TQuestions::RouteEditKey(QEvent* event, bool is_key, const std::function<void()>& handler) {
  if (!is_key) return false;
  // A recognised key is always eaten by the filter: on the override the key is claimed for the
  // edit, and on the press the handler runs instead of the edit's own copy.
  if (event->type() == QEvent::ShortcutOverride) {
    // The edit takes the key itself, so the menu's shortcut does not run a second time.
    event->accept();
  } else {
    platform::gui::RunGuarded(handler);
  }
  return true;
}

// Installed on the six edits only; any event that is not a copy key goes on as usual.
bool TQuestions::eventFilter(QObject* watched, QEvent* event) {
  if (RouteEditKey(event, IsCopyKey(event), [this] { CopyItemClick(); })) return true;
  return QWidget::eventFilter(watched, event);
}

// Matches the focus widget itself or any child of an edit, such as its viewport, and returns the
// first edit in `edits` that matches; when focus is elsewhere it returns nullptr.
TRichEdit* TQuestions::FocusedEdit(std::initializer_list<TRichEdit*> edits) const {
  QWidget* const active = focusWidget();
  if (active == nullptr) return nullptr;
  for (TRichEdit* candidate : edits) {
    if (active == candidate || candidate->isAncestorOf(active)) return candidate;
  }
  return nullptr;
}

// Copy does nothing when focus is outside the question and answer edits.
void TQuestions::CopyItemClick() {
  TRichEdit* const edit = FocusedEdit({AnswerEdits[0], AnswerEdits[1], AnswerEdits[2],
                                       AnswerEdits[3], AnswerEdits[4], QuestionText});
  if (edit != nullptr) CopySelection(edit);
}

void TQuestions::CopySelection(TRichEdit* edit) {
  const QTextCursor cursor = edit->textCursor();
  // Without a selection the clipboard is left as it was.
  if (!cursor.hasSelection()) return;
  QFont font = edit->font();
  QColor color = edit->palette().color(QPalette::Text);
  if (edit == QuestionText) {
    // The question is copied in black regular type; on screen it stays white and bold.
    font.setBold(false);
    color = Qt::black;
  }
  const QTextDocumentFragment selection = cursor.selection();
  // The clipboard gets both the plain text and the HTML in the edit's font and colour.
  platform::gui::Services::Current().SetClipboardText(selection.toPlainText(),
                                                      FragmentHtml(selection, font, color));
}

// Builds the item in black, one block per part: the question, A and B always, C to E only when
// they have text, and the feedback when its memo has lines. Example: with C empty and D filled the
// parts are question, A, B, D.
void TQuestions::CopyQuestionItemClick() {
  ClipboardText->clear();
  QTextCursor cursor(ClipboardText->document());
  QTextCharFormat black;
  black.setForeground(QColor(Qt::black));
  bool first = true;
  auto add = [&](const QString& text) {
    if (!first) cursor.insertBlock();
    first = false;
    cursor.insertText(text, black);
  };
  add(QuestionText->toPlainText());
  add(AnswerEdits[0]->toPlainText());
  add(AnswerEdits[1]->toPlainText());
  for (const TRichEdit* edit : {AnswerEdits[2], AnswerEdits[3], AnswerEdits[4]}) {
    if (!edit->toPlainText().isEmpty()) add(edit->toPlainText());
  }
  if (!FeedbackMemo->Lines().empty()) add(FeedbackMemo->toPlainText());
  ClipboardText->selectAll();
  platform::gui::Services::Current().SetClipboardText(ClipboardText->toPlainText(),
                                                      ClipboardText->document()->toHtml());
}

// ---- Options

void TQuestions::OpenNotesItemClick() {
  // Without a notes window the item does nothing; otherwise the notes are shown and brought to the
  // front.
  QWidget* const notes = Ctx().Notes;
  if (notes == nullptr) return;
  notes->show();
  notes->raise();
}

void TQuestions::StartOverItemClick() {
  platform::gui::Services& services = platform::gui::Services::Current();
  // This program ends only once the new one runs; a failed start leaves the test going.
  const platform::gui::ServiceResult started = services.Restart();
  if (!started.ok) {
    services.ShowMessage(started.error, this);
    return;
  }
  services.Quit();
}

}  // namespace app
