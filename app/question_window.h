// The question window: it shows one item of the test at a time from the question table, which
// its table component QuestionTable holds open, stores what the user did on the item into the
// controller's per-question lists, and moves to another item: one step forward or back, to the
// item review after the last item, and through the marked or incomplete items one by one.
// Its member functions are in question_window.cpp (building, showing an item, answers and
// references, the clipboard), question_moves.cpp (storing and moving) and countdown.cpp.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/test_list.h"
#include "app/window_support.h"
#include "components/core/wen_dbf.h"
#include "components/gui/rs_super_check.h"
#include "components/gui/send_keys.h"
#include "components/gui/wen_check_box.h"
#include "components/gui/wen_edit.h"
#include "components/gui/wen_memo.h"
#include "components/gui/wen_text.h"
#include "platform/gui/activation.h"

class QCloseEvent;

namespace app {

// A rich edit whose resize request fires when its document's size changes while the control
// keeps its width: a change of its content, not a relayout after the control itself was
// resized.
class TRichEdit : public QTextEdit {
 public:
  explicit TRichEdit(QWidget* parent = nullptr);

  std::function<void()> OnResizeRequest;

 private:
  void DocumentSizeChanged();

  int reported_width_ = -1;  // the width at the last change of the document's size
};

// Sets entry `index` of `list` to `text`: the text is inserted at `index` and the entry after
// it deleted. A list of exactly `index` entries gets the text appended; a shorter one raises
// the list's index error.
void SetEntry(TTestList& list, int32_t index, std::string text);

class TQuestions : public QWidget, public platform::gui::FormActivation {
 public:
  // Which answer layout is in force; the height of answer A's edit shows it (41, 42 or 27).
  enum TAnswerLayout { alDesigned, alFourAnswers, alFiveAnswers };

  TQuestions();
  ~TQuestions() override;
  virtual void FormCreate();

  // Runs after every record move of QuestionTable. Until the window is first shown only the item's
  // state is kept (the answer layout, the check style and group, the number lists); the
  // controls follow at the first show and at every move after it.
  virtual void QuestionTableDataChange(components::TWenDataSource* sender,
                                       components::TWenField* field);
  // Puts the stored mark and answers of the current item back and sets the caption.
  void RestoreItemState();
  // While the window is visible, a change of answer A's memo puts back the item's stored mark
  // and the stored tick of answer A alone.
  void AnswerMemoAChange();
  void ExitItemClick();
  void ExhibitBtnClick();
  // The resize request of answer `index`'s edit, 0 (A) ... 4 (E).
  void AnswerEditResizeRequest(int index);
  virtual void QuestionTextResizeRequest();

  // Stores the current item into the controller's lists as Next does (nothing when the item
  // lies beyond the test's length).
  void StoreCurrentItem();
  // The item's summary for the item review: see TControlForm::DisplayLine.
  std::string DisplayLine() const;
  virtual void NewNextBtnClick();
  virtual void newPrevBtnClick();
  virtual void ItemReviewBtnClick();
  virtual void NextMarkedBtnClick();
  virtual void PrevMarkedBtnClick();
  virtual void NextIncompleteBtnClick();
  virtual void PrevIncompleteBtnClick();
  // The countdown's one-minute tick: lowers MinutesLeft, writes the status line and the item
  // review's time label, and grades the test when the time is up.
  virtual void CountdownTimer();

  // The answers and references: the correct answers in yellow with the explanation, or the
  // chapter reference or the topic list as the test definition asks.
  virtual void ShowAnswersBtnClick();
  virtual void ShowRefsBtnClick();
  // Opens the book at the topic of the selected line of TopicList: the help file at its
  // context, or the PDF book in its viewer, steered to the topic's page by keystrokes.
  virtual void GoToBtnClick();
  virtual void TopicListDblClick();
  // Edit, Copy: the focused answer's or question's selection onto the clipboard; the question
  // goes in black regular type.
  virtual void CopyItemClick();
  // Edit, Copy Question to Clipboard: the question, its answers and the explanation, one
  // paragraph each.
  virtual void CopyQuestionItemClick();
  virtual void OpenNotesItemClick();
  // Starts the program again and ends this one once the new one has started.
  virtual void StartOverItemClick();
  // The topic (1 to 3) that line `line` of TopicList shows; 0 for no line.
  int TopicOfLine(int line) const;

  // The status line: the record's select note, two blanks and the minutes left.
  virtual QString StatusText() const;
  // The control that shows the record's chapter in ReferenceBox: the routines that show and
  // hide the references reach it here, since a build may show the chapter in another control.
  virtual QWidget* ChapterRefControl() const { return ChapterRef; }
  TAnswerLayout AnswerLayout() const;
  // The controls of answer `index`, 0 (A) ... 4 (E): its box, its edit, its memo and its
  // correct flag.
  components::TrsSuperCheck* Box(int index) const;
  TRichEdit* AnswerEdit(int index) const;
  components::TWenMemo* AnswerMemo(int index) const;
  components::TWenCheckBox* CorrectFlag(int index) const;
  // The background of a rich edit (its base colour).
  static void SetEditColor(QTextEdit* edit, const QColor& color);

  // The question table.
  std::unique_ptr<components::TWenDbf> QuestionTable;

  QMenuBar* MainMenu;
  QMenu* FileMenu;
  QAction* ExitItem;
  QMenu* EditMenu;
  QAction* CopyItem;          // Ctrl+C
  QAction* CopyQuestionItem;  // Ctrl+B
  QMenu* OptionsMenu;
  QAction* OpenNotesItem;
  QAction* StartOverItem;
  // The client area below the menu: the controls' positions are relative to it.
  QWidget* ClientArea;

  QFrame* ItemPanel;
  QFrame* ItemPage;
  QFrame* QuestionBand;
  TRichEdit* QuestionText;  // the question
  // The answer rows A to E: each row's check box and the edit that shows its answer.
  std::array<components::TrsSuperCheck*, 5> AnswerBoxes;
  std::array<TRichEdit*, 5> AnswerEdits;
  QCheckBox* MarkCheckBox;
  QPushButton* newPrevBtn;
  QPushButton* NewNextBtn;
  QPushButton* ExhibitBtn;
  QPushButton* ShowAnswersBtn;  // inside ItemPanel
  // Shows the item's references; visible when the test shows chapters or links. Inside
  // ItemPanel for good: reparenting would hide it.
  QPushButton* ShowRefsBtn;
  QGroupBox* ReferenceBox;
  TRichEdit* FeedBackEdit;           // inside ReferenceBox
  components::TWenEdit* ChapterRef;  // inside ReferenceBox, the field chapter
  QListWidget* TopicList;            // inside ReferenceBox
  QPushButton* GoToBtn;              // inside ReferenceBox
  // The status line.
  TStatusBar* StatusLine;
  // The countdown, 60000 ms, running from the window's creation.
  QTimer* Countdown;

  // The walk through the marked and the incomplete items, and the way back to the item
  // review (hidden until the item review shows them).
  QPushButton* NextMarkedBtn;
  QPushButton* PrevMarkedBtn;
  QPushButton* NextIncompleteBtn;
  QPushButton* PrevIncompleteBtn;
  QPushButton* ItemReviewBtn;

  // The item numbers (one per line, decimal) that were incomplete or marked at the last record
  // move: ascending, and descending in the lists ending in P (hidden).
  QListWidget* incompleteList;
  QListWidget* markedList;
  QListWidget* incompleteListP;
  QListWidget* markedListP;

  // The record's fields (hidden), bound to QuestionTable.
  components::TWenMemo* QuestionMemo;
  std::array<components::TWenMemo*, 5> AnswerMemos;       // answera ... answere
  components::TWenMemo* FeedbackMemo;                     // feedback
  std::array<components::TWenCheckBox*, 5> CorrectFlags;  // checka ... checke
  components::TWenText* WenSelectNote;
  // The record's objective (hidden), bound to the field objective of QuestionTable.
  components::TWenEdit* Objective;
  components::TWenEdit* ExhibitFile;
  components::TWenEdit* Topic1;
  components::TWenEdit* Topic2;
  components::TWenEdit* Topic3;
  components::TWenEdit* top1help;
  components::TWenEdit* top2help;
  components::TWenEdit* top3help;
  components::TWenEdit* top1acropg;
  components::TWenEdit* top2acropg;
  components::TWenEdit* top3acropg;
  // Hidden helpers: the clipboard text's assembly, and two record number entries.
  TRichEdit* ClipboardText;
  QLineEdit* RecNoEdit;
  QLineEdit* CurrRecEdit;
  // The key sender of the book jump; tests replace it with one on a recording backend.
  std::unique_ptr<components::TSendKeys> KeySender;

  // How long the book jump waits for the viewer's Go To Page window after Ctrl+5.
  static constexpr int kGoToPageWaitMs = 5000;

 protected:
  void FormShow() override;
  void FormActivate() override;
  virtual void FormClose();
  void closeEvent(QCloseEvent* event) override;
  // The rich edits' own copy keys run CopyItemClick, so every copy reaches the clipboard the same
  // way.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Takes a key of an edit for `handler` when `is_key`: the edit takes the shortcut over from
  // the menu, so that the menu's action does not run too, and `handler` runs on the key press.
  // True when the event was taken.
  static bool RouteEditKey(QEvent* event, bool is_key, const std::function<void()>& handler);
  static bool IsCopyKey(QEvent* event);

  // Steps of the record moves and the handlers, shared with the builds' own versions.
  // True once the window has been shown: the controls follow the record moves from then on.
  bool ShownOnce() const { return shown_once_; }
  // The controls' part of the first show (the item's state is kept before it).
  virtual void ShowItem();
  // Hides ChapterRef, FeedBackEdit, TopicList and GoToBtn.
  void HideReferences();
  // The record's answers into AnswerEdits and its question into QuestionText, as plain
  // text. The caller sets QuestionText's width next, and AnswerEdits' widths too when
  // `answer_widths_follow`: the resize requests that the new texts raise in those edits are
  // not followed, since the widths set next would undo them (following one lays the text out
  // again at the requested width, and the width set next once more).
  void ShowTexts(bool answer_widths_follow);
  // QuestionText back to its width after a resize request.
  void FitQuestionWidth();
  // AnswerEdits back to their width after a resize request.
  void FitAnswerWidths();
  // The item's state after a record move, from the focus on answer A on: the boxes cleared,
  // their style and group from the record's correct flags, the third to fifth boxes shown by
  // their answers, the number lists rebuilt, the stored mark and answers back, the repaint.
  // Before the first show only the style and group and the number lists are kept.
  void ShowItemState();
  // The controls' part of ShowItemState at the first show, from the state kept before it.
  void ShowItemStateFirst();
  // The focus on answer A and the five answer boxes unchecked.
  void ClearAnswerBoxes();
  // ExhibitBtn enabled when the record names an exhibit.
  void EnableExhibit();
  // Next's test for the end of the test: the last item was stored on this Next.
  bool LastItemStored();
  // Next's move: to the next item when there is one, then RestoreItemState.
  void StepToNextItem();
  // True when a tick counts: a test is running and the timer was not switched off.
  bool TickCounts() const;
  // A tick's lowering of MinutesLeft and its displays: the status line (`prefix` before the
  // time) and the item review's time label.
  void TickDisplays(const QString& prefix);
  // The edit among `edits` that holds the focus; nullptr for none.
  TRichEdit* FocusedEdit(std::initializer_list<TRichEdit*> edits) const;
  // Copies `edit`'s selection onto the clipboard, plain and as rich text in the edit's font and
  // colour; the question (QuestionText) goes in black regular type. Nothing without a selection.
  void CopySelection(TRichEdit* edit);

 public:
  // The test's length: the controller's OnTest as a whole number, read at each use.
  int32_t TestLength() const;
  // The letters of the ticked answer boxes, "A" to "E" in order.
  std::string TickedLetters() const;
  // The answer boxes ticked from stored letters (blanks around them ignored).
  void TickFromAnswers(const std::string& answers);
  // Go to item `item`'s record.
  void GoToItem(int32_t item);
  void SetItemCaption(int32_t length);
  // The lists of marked and incomplete item numbers, ascending and descending, from the
  // test's stored lists.
  void RebuildNumberLists();

 private:
  // The constructor's parts, called in this order: the widgets are created (which gives their
  // tab order) and connected in it.
  // The menu bar with its commands, connected.
  void BuildMenu();
  // Countdown, connected and started.
  void BuildCountdown();
  // The window's fixed size and the client area below the menu bar.
  void BuildClientArea();
  // The panels with Show Answers and Show References, the question, and the answer boxes and
  // edits with their resize requests and copy keys.
  void BuildItemArea();
  // The mark box and the buttons below the panels, all buttons but Goto connected.
  void BuildButtons();
  // ReferenceBox with the feedback, the chapter, the topic list and Goto, connected.
  void BuildReferenceBox();
  // The status line at the foot of the client area.
  void BuildStatusBar();
  // The hidden lists of marked and incomplete item numbers.
  void BuildNumberLists();
  // The hidden controls bound to the fields of QuestionTable, and the hidden helpers.
  void BindFields();

  // The parts of QuestionTableDataChange.
  void ChooseAnswerLayout() const;
  void ApplyAnswerLayout();
  void ShowRecord();
  void SetCheckStyles();
  // The style and group of the five boxes: kept, and put on the boxes once they are shown.
  void SetBoxStyle(components::TrsCheckModel::TCheckStyle style, int16_t group);
  void ApplyBoxStyle();
  void ShowAnswerBoxes();
  void Repaint();
  // The steps of GoToBtnClick and TopicListDblClick.
  void GoToSelectedTopic();
  // Opens the PDF book and types the viewer's Go To Page keys with the digits of `page` (ANSI);
  // a page without a digit opens the book without a jump.
  void JumpToPage(const std::string& page);
  // The walk: the list searched, the buttons, and whether the extra of Previous Marked applies.
  void Walk(QListWidget* list, QPushButton* opposite, QPushButton* own, bool prev_marked);
  // Stores the mark, the completeness, the letters and the objective that the window shows as
  // item `n`'s into the controller's lists, as Next stores them.
  void StoreState(int32_t n);
  // What the walk stores before it moves.
  void StoreForWalk();

  mutable TAnswerLayout layout_ = alDesigned;
  // The moves before the first show left the choice of a layout other than the designed one
  // to the current record: AnswerLayout makes it.
  mutable bool layout_owed_ = false;
  // The boxes' style and group that the last record with a correct flag (or the walk) chose;
  // none before the first.
  std::optional<std::pair<components::TrsCheckModel::TCheckStyle, int16_t>> box_style_;
  bool shown_once_ = false;  // the controls follow the record moves
  // ShowTexts is setting the texts: the question's resize requests, and the answers' when
  // their widths follow, wait for the widths the caller sets.
  bool question_width_follows_ = false;
  bool answer_widths_follow_ = false;
};

}  // namespace app
