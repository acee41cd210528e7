/*
 * Puts a QLineEdit in front of a TWenMask model that holds the masked text, caret, selection and
 * modified flag. While a mask is set, each input path (keys, input method, paste, drop, cut,
 * delete, mouse, focus) copies Qt's selection into the model with SyncSelectionFromQt, lets the
 * model change its text, then writes the model back with SyncToQt. Sync then calls Change only
 * when the edit text differs from before. Without a mask, the QLineEdit text leads: OnTextChanged
 * mirrors it into the model, and each change is first cleared by EditCanModify. The updating_ flag
 * marks writes the edit makes itself, so OnTextChanged skips them.
 */
#include "components/gui/wen_mask_edit.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include "components/core/wen_common.h"
#include "components/gui/control_input.h"
#include "platform/gui/guarded.h"
#include "platform/gui/services.h"
#include "platform/gui/text.h"

namespace components {

namespace {

using platform::gui::AnsiToQString;
using platform::gui::QStringToAnsi;
using platform::gui::Services;

// The ANSI byte of one character, -1 when ANSI cannot hold it.
int AnsiByte(char32_t cp) {
  const QString one = QString::fromUcs4(&cp, 1);
  const std::string ansi = QStringToAnsi(one);
  // A result longer than one byte, or a '?' for a character other than '?', means the conversion
  // had to substitute; '?' itself keeps its byte.
  if (ansi.size() != 1 || (ansi[0] == '?' && cp != U'?')) return -1;
  return static_cast<unsigned char>(ansi[0]);
}

// Text for the mask, a character ANSI cannot hold turned into one no position accepts.
std::string AnsiForMask(const QString& text) {
  std::string out;
  for (char32_t cp : text.toUcs4()) {
    const int b = AnsiByte(cp);
    out += b < 0 ? '\x01' : static_cast<char>(b);
  }
  return out;
}

// Maps Qt's keys onto the mask's key codes; every key not listed gives Other.
TMaskKey KeyOf(int key) {
  switch (key) {
    case Qt::Key_Left:
      return TMaskKey::Left;
    case Qt::Key_Right:
      return TMaskKey::Right;
    case Qt::Key_Up:
      return TMaskKey::Up;
    case Qt::Key_Down:
      return TMaskKey::Down;
    case Qt::Key_Home:
      return TMaskKey::Home;
    case Qt::Key_End:
      return TMaskKey::End;
    case Qt::Key_Delete:
      return TMaskKey::Delete;
    case Qt::Key_Backspace:
      return TMaskKey::Backspace;
    case Qt::Key_Space:
      return TMaskKey::Space;
    default:
      return TMaskKey::Other;
  }
}

// The keys with which Qt's own line edit changes its text.
bool IsEditingKey(QKeyEvent* event) {
  static const QKeySequence::StandardKey kEditing[] = {
      QKeySequence::Undo,
      QKeySequence::Redo,
      QKeySequence::DeleteEndOfWord,
      QKeySequence::DeleteStartOfWord,
      QKeySequence::DeleteEndOfLine,
      QKeySequence::DeleteCompleteLine,
      QKeySequence::Backspace,
      QKeySequence::Delete,
  };
  // Backspace and Delete count with any modifiers, besides the standard editing sequences.
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
  for (QKeySequence::StandardKey key : kEditing) {
    if (event->matches(key)) return true;
  }
  return false;
}

// A single-line edit takes a pasted text up to its first line break.
QString FirstLine(const QString& text) {
  // "ab\r\ncd" gives "ab"; a text without a break comes back whole.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) return text.left(i);
  }
  return text;
}

}  // namespace

TWenCustomMaskEdit::TWenCustomMaskEdit(QWidget* parent) : QLineEdit(parent) {
  // Selected text cannot be dragged out of the edit; drops into it are handled by dropEvent.
  setDragEnabled(false);
  // Every text change reaches OnTextChanged, including writes from outside; the edit's own writes
  // set updating_ so they are skipped there.
  connect(this, &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
}

TWenCustomMaskEdit::~TWenCustomMaskEdit() = default;

// ---- Properties ----

template <typename SetMask>
void TWenCustomMaskEdit::ChangeMask(SetMask&& set_mask) {
  // The masked state and edit text from before the change let AfterMaskChange pick between a
  // resync and a fall back to plain, and tell whether Change must fire.
  const bool was_masked = IsMasked();
  const std::string before = mask_.EditText();
  set_mask();
  AfterMaskChange(was_masked, before);
}

QString TWenCustomMaskEdit::EditMask() const { return AnsiToQString(mask_.EditMask()); }

void TWenCustomMaskEdit::SetEditMask(const QString& mask) {
  ChangeMask([&] { mask_.SetEditMask(QStringToAnsi(mask)); });
}

void TWenCustomMaskEdit::SetEditMaskStyle(TWenMaskStyle style) {
  ChangeMask([&] { mask_.SetEditMaskStyle(style); });
}

QString TWenCustomMaskEdit::EditMaskUserSet() const {
  return AnsiToQString(mask_.EditMaskUserSet());
}

void TWenCustomMaskEdit::SetEditMaskUserSet(const QString& chars) {
  ChangeMask([&] { mask_.SetEditMaskUserSet(QStringToAnsi(chars)); });
}

void TWenCustomMaskEdit::SetMaxLength(int length) {
  ChangeMask([&] { mask_.SetMaxLength(length); });
}

void TWenCustomMaskEdit::AfterMaskChange(bool was_masked, const std::string& before) {
  if (IsMasked()) {
    Sync(before);
  } else if (was_masked) {
    // Back to a plain edit: the value as it stands.
    updating_ = true;
    // updating_ keeps this write from coming back into the model through OnTextChanged; Change
    // then fires only if the text moved.
    setText(AnsiToQString(mask_.EditText()));
    updating_ = false;
    if (mask_.EditText() != before) Change();
  }
}

// ---- Text ----

QString TWenCustomMaskEdit::GetText() const {
  return IsMasked() ? AnsiToQString(mask_.GetText()) : text();
}

void TWenCustomMaskEdit::SetText(const QString& value) {
  if (!IsMasked()) {
    setText(value);
    return;
  }
  const std::string before = mask_.EditText();
  // The value is fitted through the mask, and Sync calls Change only if the shown text differs.
  mask_.SetText(QStringToAnsi(value));
  Sync(before);
}

void TWenCustomMaskEdit::SetEditText(const QString& text) {
  if (!IsMasked()) {
    setText(text);
    return;
  }
  const std::string before = mask_.EditText();
  mask_.SetEditText(QStringToAnsi(text));
  Sync(before);
}

void TWenCustomMaskEdit::SetModified(bool modified) {
  mask_.SetModified(modified);
  setModified(modified);
}

void TWenCustomMaskEdit::OnTextChanged() {
  if (updating_) return;
  if (!IsMasked()) {
    // Plain: the model's text is kept equal to the widget's, since ChangeMask and AfterMaskChange
    // start from the model.
    mask_.SetPlainText(QStringToAnsi(text()));
    Change();
    return;
  }
  // Written from outside (QLineEdit::setText and the like): a text write through the mask.
  mask_.SetText(QStringToAnsi(text()));
  // The text is shown as the model formatted it; updating_ inside SyncToQt keeps the resulting
  // textChanged from looping back here.
  SyncToQt();
  Change();
}

void TWenCustomMaskEdit::SyncToQt() {
  updating_ = true;
  const QString shown = AnsiToQString(mask_.EditText());
  if (text() != shown) setText(shown);
  if (mask_.Anchor() == mask_.Caret()) {
    setCursorPosition(mask_.Caret());
  } else {
    // The caret ends where the model puts it: anchor 5 and caret 2 give setSelection(5, -3), a
    // backward selection of 2..5 with the caret at 2.
    setSelection(mask_.Anchor(), mask_.Caret() - mask_.Anchor());
  }
  setModified(mask_.Modified());
  updating_ = false;
}

void TWenCustomMaskEdit::Sync(const std::string& before) {
  SyncToQt();
  if (mask_.EditText() != before) Change();
}

void TWenCustomMaskEdit::SyncSelectionFromQt() {
  const int caret = cursorPosition();
  int anchor = caret;
  if (hasSelectedText()) {
    const int start = selectionStart();
    // The anchor is the end away from the caret: selection 2..5 with the caret at 2 gives anchor
    // 5; with the caret at 5, anchor 2.
    anchor = caret == start ? start + selectionLength() : start;
  }
  mask_.SetSelection(anchor, caret);
}

// ---- Keys ----

void TWenCustomMaskEdit::keyPressEvent(QKeyEvent* event) {
  // Copy comes first in both modes and also works on a read-only edit.
  if (event->matches(QKeySequence::Copy)) {
    CopyText();
    return;
  }
  if (!IsMasked()) {
    PlainKeyPress(event);
    return;
  }
  SyncSelectionFromQt();
  const std::string before = mask_.EditText();
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  // Alt combinations skip the model's key handling; when KeyDown handles the key, the result is
  // shown at once.
  if (!(mods & Qt::AltModifier) && mask_.KeyDown(KeyOf(event->key()), shift, ctrl)) {
    Sync(before);
    return;
  }
  if (ClipboardKey(event)) return;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter validates; a valid text lets the key on (the default button of a dialog).
      if (ValidateEdit()) QLineEdit::keyPressEvent(event);
      return;
    case Qt::Key_Escape:
      // Escape belongs to the edit only while there is a change to abandon.
      if (mask_.Modified()) {
        Reset();
      } else {
        event->ignore();
      }
      return;
    default:
      break;
  }
  if (IsPrintableText(event->text()) && !ctrl) {
    // One KeyPress per character (AnsiByte's -1 for one ANSI cannot hold) and one Sync for the
    // whole text.
    for (char32_t cp : event->text().toUcs4()) mask_.KeyPress(AnsiByte(cp));
    Sync(before);
    return;
  }
  // After Qt's own handling, the model's CheckCursor runs on the copied selection before the
  // result is shown.
  DefaultKey(event);
  mask_.CheckCursor();
  Sync(before);
}

bool TWenCustomMaskEdit::ClipboardKey(QKeyEvent* event) {
  if (IsPasteKey(event)) {
    PasteText(Services::Current().ClipboardText());
    return true;
  }
  if (event->matches(QKeySequence::Cut)) {
    CutText();
    return true;
  }
  return false;
}

void TWenCustomMaskEdit::DefaultKey(QKeyEvent* event) {
  updating_ = true;
  // updating_ keeps Qt's own change from reaching the model through OnTextChanged.
  QLineEdit::keyPressEvent(event);
  updating_ = false;
  if (text() != AnsiToQString(mask_.EditText())) {
    // Qt changed the text: writing back the model's text undoes that change. Otherwise only the
    // caret or selection moved, and that is copied into the model.
    SyncToQt();  // a key of Qt's that edits: the model's text stands
  } else {
    SyncSelectionFromQt();
  }
}

void TWenCustomMaskEdit::PlainKeyPress(QKeyEvent* event) {
  // Read-only: every key goes to Qt, which itself refuses the ones that edit.
  if (isReadOnly()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (ClipboardKey(event)) return;
  const bool typing = IsPrintableText(event->text()) && !(event->modifiers() & Qt::ControlModifier);
  if (typing || IsEditingKey(event)) {
    if (!EditCanModify()) return;
    if (typing) {
      // Typing goes through InsertPlain so MaxLength is kept.
      InsertPlain(event->text());
    } else {
      QLineEdit::keyPressEvent(event);
    }
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QLineEdit::keyPressEvent(event);  // its handlers may set the text
    return;
  }
  // Any other key of Qt's that turns out to edit asks as well, after the fact.
  const QString before = text();
  updating_ = true;
  QLineEdit::keyPressEvent(event);
  updating_ = false;
  if (text() == before) return;
  const QString after = text();
  const int caret = cursorPosition();
  updating_ = true;
  // The old text comes back silently, then the change is asked for; when it is allowed, the new
  // text, caret and modified flag are put back, this time with updating_ off so OnTextChanged sees
  // them once.
  setText(before);
  updating_ = false;
  if (!EditCanModify()) return;
  setText(after);
  setCursorPosition(caret);
  setModified(true);
}

void TWenCustomMaskEdit::InsertPlain(QString text) {
  const int limit = mask_.MaxLength();
  if (limit > 0) {
    // Inserting replaces the selection: limit 10 with 8 characters, 3 of them selected, leaves
    // room 10 - (8 - 3) = 5, so typing "abcdefg" inserts "abcde".
    const int room = limit - (static_cast<int>(this->text().size()) - selectionLength());
    if (room <= 0) return;
    text = text.left(room);
  }
  insert(text);
}

void TWenCustomMaskEdit::Reset() {
  const std::string before = mask_.EditText();
  // Sync runs only when Escape reports that there was something to abandon.
  if (mask_.Escape()) Sync(before);
}

void TWenCustomMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (IsMasked()) {
    // Composed text arrives as typed characters; no preedit text is shown.
    if (!event->commitString().isEmpty()) {
      SyncSelectionFromQt();
      const std::string before = mask_.EditText();
      for (char32_t cp : event->commitString().toUcs4()) mask_.KeyPress(AnsiByte(cp));
      Sync(before);
    }
    // Accepted even with an empty commit string, so Qt shows no preedit in a masked edit.
    event->accept();
    return;
  }
  // A read-only edit, or a pure preedit with nothing to commit or replace, goes to Qt untouched.
  if (isReadOnly() || (event->commitString().isEmpty() && event->replacementLength() == 0)) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  if (!EditCanModify()) {
    event->accept();
    return;
  }
  const int limit = mask_.MaxLength();
  const int room = limit - (static_cast<int>(text().size()) - selectionLength());
  if (limit > 0 && event->commitString().size() > room) {
    QInputMethodEvent fitted(event->preeditString(), event->attributes());
    // The commit string is cut to the room left, which is clamped at 0: limit 5 with 4 characters
    // and none selected keeps "x" of "xyz".
    fitted.setCommitString(event->commitString().left(std::max(room, 0)), event->replacementStart(),
                           event->replacementLength());
    QLineEdit::inputMethodEvent(&fitted);
    return;
  }
  QLineEdit::inputMethodEvent(event);
}

// ---- Clipboard, drops, mouse ----

void TWenCustomMaskEdit::CopyText() {
  // Without a selection the clipboard is left as it is.
  if (hasSelectedText()) Services::Current().SetClipboardText(selectedText());
}

void TWenCustomMaskEdit::CutText() {
  if (!hasSelectedText()) return;
  CopyText();
  DeleteText();
}

void TWenCustomMaskEdit::DeleteText() {
  if (!IsMasked()) {
    // A plain delete needs a writable edit, a selection and EditCanModify's consent.
    if (!isReadOnly() && hasSelectedText() && EditCanModify()) del();
    return;
  }
  SyncSelectionFromQt();
  const std::string before = mask_.EditText();
  mask_.DeleteSelection();
  Sync(before);
}

void TWenCustomMaskEdit::PasteText(const QString& clip) {
  // A read-only edit refuses a paste in both modes.
  if (isReadOnly()) return;
  if (!IsMasked()) {
    if (EditCanModify()) InsertPlain(FirstLine(clip));
    return;
  }
  SyncSelectionFromQt();
  const std::string before = mask_.EditText();
  mask_.Paste(AnsiForMask(clip));
  Sync(before);
}

void TWenCustomMaskEdit::dropEvent(QDropEvent* event) {
  if (isReadOnly() || !event->mimeData()->hasText()) {
    event->ignore();
    return;
  }
  // The drop point becomes a caret index; a masked edit collapses its selection there before
  // pasting.
  const int pos = cursorPositionAt(event->position().toPoint());
  const QString dropped = event->mimeData()->text();
  if (IsMasked()) {
    mask_.SetSelection(pos, pos);
    const std::string before = mask_.EditText();
    mask_.Paste(AnsiForMask(dropped));
    Sync(before);
  } else {
    if (!EditCanModify()) {
      event->ignore();
      return;
    }
    setCursorPosition(pos);
    InsertPlain(FirstLine(dropped));
  }
  event->acceptProposedAction();
}

void TWenCustomMaskEdit::PasteSelection(const QString& text, const QPoint& pos) {
  if (isReadOnly()) return;
  // The middle-button paste goes in at the click position.
  setCursorPosition(cursorPositionAt(pos));
  PasteText(text);
}

void TWenCustomMaskEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    // The X selection comes from the services, as the clipboard does; where the platform has
    // none, the middle button does what it does in any edit.
    if (const std::optional<QString> selection = Services::Current().SelectionText()) {
      PasteSelection(*selection, event->position().toPoint());
      event->accept();
      return;
    }
  }
  QLineEdit::mouseReleaseEvent(event);
  if (IsMasked()) {
    // After Qt has moved the caret for the click, the model checks the caret and the result is
    // shown.
    SyncSelectionFromQt();
    mask_.CheckCursor();
    SyncToQt();
  }
}

void TWenCustomMaskEdit::contextMenuEvent(QContextMenuEvent* event) {
  const bool writable = !isReadOnly();
  const bool selected = hasSelectedText();
  TEditMenuState state;
  // Qt's undo history is offered only for a plain edit; a masked edit's text comes from the model.
  state.Undo = writable && !IsMasked() && isUndoAvailable();
  state.Cut = writable && selected;
  state.Copy = selected;
  state.Paste = writable;
  state.Delete = writable && selected;
  state.SelectAll = !text().isEmpty();
  // Each choice runs the same path as its key, so read-only and EditCanModify rules apply alike.
  switch (RunEditMenu(this, event->globalPos(), state)) {
    case TEditMenuChoice::Undo:
      if (EditCanModify()) QLineEdit::undo();
      break;
    case TEditMenuChoice::Cut:
      CutText();
      break;
    case TEditMenuChoice::Copy:
      CopyText();
      break;
    case TEditMenuChoice::Paste:
      PasteText(Services::Current().ClipboardText());
      break;
    case TEditMenuChoice::Delete:
      DeleteText();
      break;
    case TEditMenuChoice::SelectAll:
      selectAll();
      break;
    case TEditMenuChoice::None:
      break;
  }
}

// ---- Focus and validation ----

void TWenCustomMaskEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!IsMasked()) return;
  // On entry the model's Enter works on Qt's current selection, and its result is shown.
  SyncSelectionFromQt();
  const std::string before = mask_.EditText();
  mask_.Enter();
  Sync(before);
}

void TWenCustomMaskEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Leaving the window (or opening a menu or a box) is no exit from the control.
  if (IsPassingFocus(event)) return;
  // A hidden edit losing the focus is not validated.
  if (isVisible()) ValidateEdit();
}

bool TWenCustomMaskEdit::ValidateEdit() {
  // A plain edit, or a masked one not modified, always passes.
  if (!IsMasked() || !mask_.Modified()) return true;
  const TWenMask::TValidation result = mask_.Validate();
  if (result.Ok) return true;
  if (!hasFocus()) {
    mask_.SetReEnter(true);
    // The focus has already gone: the model is marked to re-enter, and the timer takes the focus
    // back after the current focus change has finished.
    QTimer::singleShot(0, this, [this] { TakeFocusBack(); });
  }
  // The caret goes to the failing position before the beep and the message; the result is false.
  mask_.SetCursor(result.Pos);
  SyncToQt();
  Beep();
  platform::gui::ShowHandlerException(LoadMsg(kMsgInvalidInput).c_str());
  return false;
}

void TWenCustomMaskEdit::TakeFocusBack() {
  // When the edit is hidden or disabled by the time the timer runs, the re-enter mark is cleared
  // and the focus is left where it is.
  if (!isVisible() || !isEnabled()) {
    mask_.SetReEnter(false);
    return;
  }
  setFocus(Qt::OtherFocusReason);
}

void TWenCustomMaskEdit::Beep() { Services::Current().Beep(); }

}  // namespace components
