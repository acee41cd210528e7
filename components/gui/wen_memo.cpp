#include "components/gui/wen_memo.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>

#include "components/core/wen_dataset.h"
#include "components/gui/control_input.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace components {

namespace {

using platform::gui::AnsiToQString;
using platform::gui::QStringToAnsi;
using platform::gui::Services;

// Line breaks of a pasted text as the memo keeps them.
QString MemoLineBreaks(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

TWenMemo::TWenMemo(QWidget* parent) : QPlainTextEdit(parent), TWenBoundControl(this, true) {
  setTabChangesFocus(true);
  setUndoRedoEnabled(true);
  platform::gui::WrapLongRunsAnywhere(QPlainTextEdit::document());
  EditingChange();  // read-only until a loaded memo is edited
  data_link_.OnDataChange = [this](TWenFieldDataLink*) { DataChange(); };
  data_link_.OnEditingChange = [this](TWenFieldDataLink*) { EditingChange(); };
  data_link_.OnUpdateData = [this](TWenFieldDataLink*) { UpdateData(); };
  platform::gui::GuardedConnect(this, &QPlainTextEdit::textChanged, this, &TWenMemo::OnTextChanged);
  text_listeners_ = 0;  // the memo's own connection above does not count
}

namespace {

const QMetaMethod& MemoTextChangedSignal() {
  static const QMetaMethod signal = QMetaMethod::fromSignal(&QPlainTextEdit::textChanged);
  return signal;
}

// The signals the widget emits when it shows a text, but textChanged, which a kept change emits
// itself.
const std::array<QMetaMethod, 8>& ShowSignals() {
  static const std::array<QMetaMethod, 8> kSignals = {
      QMetaMethod::fromSignal(&QPlainTextEdit::blockCountChanged),
      QMetaMethod::fromSignal(&QPlainTextEdit::cursorPositionChanged),
      QMetaMethod::fromSignal(&QPlainTextEdit::modificationChanged),
      QMetaMethod::fromSignal(&QPlainTextEdit::updateRequest),
      QMetaMethod::fromSignal(&QPlainTextEdit::selectionChanged),
      QMetaMethod::fromSignal(&QPlainTextEdit::copyAvailable),
      QMetaMethod::fromSignal(&QPlainTextEdit::undoAvailable),
      QMetaMethod::fromSignal(&QPlainTextEdit::redoAvailable)};
  return kSignals;
}

}  // namespace

bool TWenMemo::Listened() const {
  for (const QMetaMethod& signal : ShowSignals()) {
    if (isSignalConnected(signal)) return true;
  }
  return false;
}

void TWenMemo::SetAutoDisplay(bool auto_display) {
  if (auto_display_ == auto_display) return;
  auto_display_ = auto_display;
  if (auto_display_) LoadMemo();
}

bool TWenMemo::CanDisplay() const {
  const TWenField* field = data_link_.Field();
  return field != nullptr && (!field->IsBlob() || writable_blobs_);
}

// ---- Text ----

std::vector<std::string> TWenMemo::Lines() const {
  std::vector<std::string> lines;
  // A blank memo owed to the widget has no lines (asked at every move of a walk).
  if (Pending() && PendingText().isEmpty()) return lines;
  const QStringList parts = TWenMemo::toPlainText().split(QLatin1Char('\n'));
  for (const QString& part : parts) lines.push_back(QStringToAnsi(part));
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string TWenMemo::Text() const {
  std::string text;
  const std::vector<std::string> lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

void TWenMemo::ShowText(const QString& text) {
  showing_ = true;
  QPlainTextEdit::setPlainText(text);
  showing_ = false;
}

QString TWenMemo::PlainTextAsShown(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // one line break
  for (QChar& c : text) {
    switch (c.unicode()) {
      case u'\r':
      case QChar::ParagraphSeparator:
      case QChar::LineSeparator:
      case 0xFDD0:  // the document's frame marks
      case 0xFDD1:
        c = u'\n';
        break;
      case QChar::Nbsp:
        c = u' ';
        break;
      default:
        break;
    }
  }
  return text;
}

QString TWenMemo::toPlainText() const {
  if (Pending()) return PlainTextAsShown(PendingText());
  return QPlainTextEdit::toPlainText();
}

void TWenMemo::setPlainText(const QString& text) {
  Catchup();
  QPlainTextEdit::setPlainText(text);
}

void TWenMemo::insertPlainText(const QString& text) {
  Catchup();
  QPlainTextEdit::insertPlainText(text);
}

void TWenMemo::clear() {
  Catchup();
  QPlainTextEdit::clear();
}

QTextDocument* TWenMemo::document() const {
  Catchup();
  return QPlainTextEdit::document();
}

QTextCursor TWenMemo::textCursor() const {
  Catchup();
  return QPlainTextEdit::textCursor();
}

void TWenMemo::OnTextChanged() {
  if (!showing_ && memo_loaded_) data_link_.Modified();
}

// ---- Data link callbacks ----

void TWenMemo::DataChange() {
  TWenField* field = data_link_.Field();
  if (KeepChange(field != nullptr && field->FieldType == 'M' && CanDisplay() && auto_display_)) {
    // Loaded once the widget or a reader needs it.
    value_.Take(field);
    pending_read_ = false;
    pending_text_.clear();
    memo_loaded_ = true;
    // The change is heard when it happens, as setting the text would have told it: textChanged
    // is the one signal anyone listens to while changes are kept (Listened). (The memo's own
    // handler does nothing while it shows a record's text.)
    unheard_ = false;
    if (text_listeners_ > 0) {
      showing_ = true;
      emit textChanged();
      showing_ = false;
    }
    // Not editing: the widget is made read-only with the value it owes (ApplyPending).
    if (Pending()) return;
  } else if (field == nullptr) {
    ShowText(QString());
    memo_loaded_ = false;
  } else if (!CanDisplay()) {
    ShowText(QStringLiteral("(Blob)"));
    memo_loaded_ = true;
  } else if (!auto_display_ && !(data_link_.Editing() && memo_loaded_)) {
    ShowText(QStringLiteral("(Memo)"));
    memo_loaded_ = false;
  } else {
    memo_loaded_ = false;
    LoadMemo();
  }
  EditingChange();
}

namespace {

// Memo lines as the memo shows them: joined by line feeds.
QString JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return AnsiToQString(text);
}

}  // namespace

void TWenMemo::LoadMemo() {
  Catchup();
  if (memo_loaded_ || !CanDisplay()) return;
  ShowText(JoinedLines(data_link_.Field()->GetLines()));
  memo_loaded_ = true;
  EditingChange();
}

const QString& TWenMemo::PendingText() const {
  if (!pending_read_) {
    const std::vector<std::string>& lines = value_.Field()->LinesOf(value_.Value());
    pending_text_ = lines.empty() ? QString() : JoinedLines(lines);
    pending_read_ = true;
  }
  return pending_text_;
}

void TWenMemo::ApplyPending() {
  {
    // Heard already when the record changed, unless someone began to listen since: then the
    // widget's signals tell of the text it takes, to every listener.
    const QSignalBlocker quiet(unheard_ ? nullptr : this);
    ShowText(PendingText());
  }
  unheard_ = false;
  pending_read_ = false;
  pending_text_.clear();
  ApplyReadOnly();
}

void TWenMemo::EditingChange() { ApplyReadOnly(); }

void TWenMemo::ApplyReadOnly() {
  const bool read_only = !(data_link_.Editing() && memo_loaded_);
  // A read-only memo can still be read with the keyboard (caret and selection).
  const Qt::TextInteractionFlags reading = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
  if (isReadOnly() == read_only && (!read_only || textInteractionFlags() == reading)) return;
  QPlainTextEdit::setReadOnly(read_only);
  if (read_only) setTextInteractionFlags(reading);
}

void TWenMemo::UpdateData() {
  if (CanDisplay()) data_link_.Field()->SetLines(Lines());
}

// ---- Keys, mouse, clipboard ----

void TWenMemo::keyPressEvent(QKeyEvent* event) {
  platform::gui::RunGuarded([&] {
    if (event->matches(QKeySequence::Copy)) {
      CopyText();
      return;
    }
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!memo_loaded_) {
      // Enter loads the memo; any other key that types is swallowed; moving keys move.
      if (enter) {
        LoadMemo();
      } else if (event->text().isEmpty() && !IsPasteKey(event) && key != Qt::Key_Delete) {
        QPlainTextEdit::keyPressEvent(event);
      }
      return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool printable = IsPrintableText(event->text()) && !ctrl;
    if (printable && data_link_.CanModify()) {
      if (TWenField* field = data_link_.Field()) {
        for (char c : QStringToAnsi(event->text())) {
          if (!field->IsValidChar(c)) {
            Services::Current().Beep();
            return;
          }
        }
      }
    }
    if (key == Qt::Key_Escape) {
      data_link_.Reset();
      return;
    }
    const bool paste = IsPasteKey(event);
    const bool cut = event->matches(QKeySequence::Cut);
    bool starts = printable || paste || cut || enter;
    switch (key) {
      case Qt::Key_Backspace:
      case Qt::Key_Tab:
      case Qt::Key_Delete:
        starts = true;
        break;
      case Qt::Key_J:
        starts = starts || ctrl;  // line feed
        break;
      default:
        break;
    }
    if (starts) data_link_.Edit();
    if (paste) {
      PasteText(Services::Current().ClipboardText());
      return;
    }
    if (cut) {
      CutText();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  });
}

void TWenMemo::inputMethodEvent(QInputMethodEvent* event) {
  platform::gui::RunGuarded([&] {
    if (!event->commitString().isEmpty()) {
      if (!memo_loaded_) {
        event->accept();  // typing into an unloaded memo is swallowed
        return;
      }
      data_link_.Edit();
    }
    QPlainTextEdit::inputMethodEvent(event);
  });
}

void TWenMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!memo_loaded_) {
    platform::gui::RunGuarded([&] { LoadMemo(); });
    event->accept();
    return;
  }
  QPlainTextEdit::mouseDoubleClickEvent(event);
}

void TWenMemo::CopyText() {
  const QString selected = textCursor().selectedText();
  if (!selected.isEmpty()) {
    QString text = selected;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    Services::Current().SetClipboardText(text);
  }
}

void TWenMemo::CutText() {
  if (isReadOnly() || !textCursor().hasSelection()) return;
  CopyText();
  textCursor().removeSelectedText();
}

void TWenMemo::PasteText(const QString& text) {
  if (isReadOnly() || text.isEmpty()) return;
  insertPlainText(MemoLineBreaks(text));
}

void TWenMemo::DeleteText() {
  if (isReadOnly()) return;
  textCursor().removeSelectedText();
}

void TWenMemo::contextMenuEvent(QContextMenuEvent* event) {
  // The clipboard of the services; cut, paste and delete ask for edit mode first.
  const bool may_edit = memo_loaded_ && (!isReadOnly() || data_link_.CanModify());
  const bool selected = textCursor().hasSelection();
  TEditMenuState state;
  state.Undo = !isReadOnly() && document()->isUndoAvailable();
  state.Cut = may_edit && selected;
  state.Copy = selected;
  state.Paste = may_edit;
  state.Delete = may_edit && selected;
  state.SelectAll = !document()->isEmpty();
  const TEditMenuChoice choice = RunEditMenu(this, event->globalPos(), state);
  platform::gui::RunGuarded([&] {
    switch (choice) {
      case TEditMenuChoice::Undo:
        QPlainTextEdit::undo();
        break;
      case TEditMenuChoice::Cut:
        data_link_.Edit();
        CutText();
        break;
      case TEditMenuChoice::Copy:
        CopyText();
        break;
      case TEditMenuChoice::Paste:
        data_link_.Edit();
        PasteText(Services::Current().ClipboardText());
        break;
      case TEditMenuChoice::Delete:
        data_link_.Edit();
        DeleteText();
        break;
      case TEditMenuChoice::SelectAll:
        selectAll();
        break;
      case TEditMenuChoice::None:
        break;
    }
  });
}

// ---- Focus, caption ----

void TWenMemo::connectNotify(const QMetaMethod& signal) {
  const bool text_changed = signal == MemoTextChangedSignal();
  if (text_changed) ++text_listeners_;
  // A listener that comes while the widget owes a value has not heard of it.
  if (Pending() &&
      (text_changed || std::ranges::find(ShowSignals(), signal) != ShowSignals().end()))
    unheard_ = true;
  ListenersChanged();
}

void TWenMemo::disconnectNotify(const QMetaMethod& signal) {
  if (signal == MemoTextChangedSignal() && text_listeners_ > 0) --text_listeners_;
  ListenersChanged();
}

bool TWenMemo::event(QEvent* event) {
  BeforeEvent(event);
  return QPlainTextEdit::event(event);
}

bool TWenMemo::viewportEvent(QEvent* event) {
  BeforeEvent(event);
  return QPlainTextEdit::viewportEvent(event);
}

void TWenMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  if (!IsPassingFocus(event)) StoreOnExit();
}

}  // namespace components
