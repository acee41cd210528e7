/*
 * Ties data-aware links to a dataset that holds a window of record buffers read through a data
 * source's cursor. TWenDataSource owns its TWenDataSet and lists its TWenDataLink objects. The
 * dataset reads records through the source's virtual _Next, _Prior and _Refresh calls into
 * buffers_: buffer_count_ rows plus one spare. Each buffer holds a deleted flag, the fields from
 * offset 1, a bookmark flag at bookmark_offset_ and the bookmark bytes. Events go from the
 * dataset's DataEvent to the source's DataEvent, which notifies every link. Each link keeps its
 * own window (first_record_, buffer_count_) inside the dataset's buffers, and the dataset's buffer
 * count is the largest of the links' counts.
 */
#include "components/core/wen_dataset.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/error.h"
#include "engine/utils.h"

namespace components {
namespace {

// A linear search; NotifyLinks calls it only after a link has been removed during a notification.
bool Contains(const std::vector<TWenDataLink*>& links, const TWenDataLink* link) {
  return std::find(links.begin(), links.end(), link) != links.end();
}

// How a record is read into a buffer.
enum TGetMode { gmCurrent = 0, gmNext = 1, gmPrior = 2 };

}  // namespace

// ---- TWenDataLink ------------------------------------------------------------------------

TWenDataLink::~TWenDataLink() {
  // Leaves the data source's list so that it never notifies a freed link.
  if (data_source_ != nullptr) data_source_->RemoveDataLink(this);
}

// The link's own pointer is set by AddDataLink and RemoveDataLink, which also call UpdateState;
// passing nullptr only detaches.
void TWenDataLink::SetDataSource(TWenDataSource* data_source) {
  if (data_source_ == data_source) return;
  if (data_source_ != nullptr) data_source_->RemoveDataLink(this);
  if (data_source != nullptr) data_source->AddDataLink(this);
}

TWenDataSet* TWenDataLink::DataSet() const {
  return data_source_ != nullptr ? data_source_->DataSet() : nullptr;
}

// UpdateState recomputes editing, because a read-only link is never editing.
void TWenDataLink::SetReadOnly(bool read_only) {
  if (read_only_ == read_only) return;
  read_only_ = read_only;
  UpdateState();
}

// Clamping before the resize lets the dataset's SetBufferCount see a window that lies inside its
// buffers when it shrinks them. Clamping again afterwards fits the window to the new count.
void TWenDataLink::SetBufferCount(int32_t count) {
  if (count < 1) count = 1;
  if (buffer_count_ == count) return;
  buffer_count_ = count;
  if (active_) {
    ClampFirstRecord();
    DataSet()->UpdateBufferCount();
    ClampFirstRecord();
  }
}

// The row inside this link's window: dataset active record 4 with first_record_ 2 gives 2.
int32_t TWenDataLink::ActiveRecord() const {
  TWenDataSet* ds = DataSet();
  return active_ && ds != nullptr ? ds->ActiveRecord() - first_record_ : 0;
}

bool TWenDataLink::CanModify() const {
  TWenDataSet* ds = DataSet();
  return !read_only_ && ds != nullptr && ds->CanModify();
}

// editing_ turns true only through the evStateChanged that the dataset's Edit sends. It also turns
// true when Edit becomes an Insert on an empty dataset. Otherwise the current value is returned
// unchanged.
bool TWenDataLink::Edit() {
  if (CanModify() && data_source_->State() == stBrowse) DataSet()->Edit();
  return editing_;
}

// While updating_ is set, field-change events caused by UpdateData do not call RecordChanged back.
// The flag is cleared on an exception too.
void TWenDataLink::UpdateRecord() {
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

// SetActive runs first, so the window is clamped and ActiveChanged has run before EditingChanged.
void TWenDataLink::UpdateState() {
  SetActive(data_source_ != nullptr && data_source_->State() != stInactive);
  const TWenDataSetState state = data_source_ != nullptr ? data_source_->State() : stInactive;
  SetEditing(active_ && (state == stEdit || state == stInsert) && !read_only_);
}

// A link that turns active clamps its window into the dataset's buffers; an inactive link keeps 0.
void TWenDataLink::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (active) {
    ClampFirstRecord();
  } else {
    first_record_ = 0;
  }
  ActiveChanged();
}

void TWenDataLink::SetEditing(bool editing) {
  if (editing_ == editing) return;
  editing_ = editing;
  EditingChanged();
}

// The window of buffer_count_ rows must hold the active record and fit in the dataset's buffers.
// Example: active 4, dataset buffers 5, link count 3 gives low = 2, high = min(4, 2) = 2, so the
// window starts at 2. The last step covers a dataset with fewer buffers than the link, where high
// is negative.
void TWenDataLink::ClampFirstRecord() {
  TWenDataSet* ds = DataSet();
  if (ds == nullptr) return;
  const int32_t low = std::max(0, ds->active_record_ - buffer_count_ + 1);
  const int32_t high = std::min(ds->active_record_, ds->buffer_count_ - buffer_count_);
  if (first_record_ < low) first_record_ = low;
  if (first_record_ > high) first_record_ = high;
  if (first_record_ < 0) first_record_ = 0;
}

// Moves the window by the dataset's scroll, then shifts it as little as needed to hold the active
// record, and returns that extra shift. Example: first 0, count 3, active 4, distance 0 gives
// shift 4 - 2 = 2 and first 2.
int32_t TWenDataLink::MoveWindow(int32_t distance) {
  first_record_ += distance;
  const int32_t active = DataSet()->active_record_;
  int32_t shift = 0;
  if (active > first_record_ + buffer_count_ - 1) {
    shift = active - (first_record_ + buffer_count_ - 1);
  } else if (active < first_record_) {
    shift = active - first_record_;
  }
  first_record_ += shift;
  return shift;
}

// evStateChanged is handled even while inactive, since it is what activates the link; every other
// event needs an active link.
void TWenDataLink::DataEvent(TWenDataEvent event, const TWenDataEventInfo& info) {
  if (event == evStateChanged) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case evFieldChanged:
    case evRecordChanged:
      if (!updating_) RecordChanged(info.Field);
      break;
    case evDataSetChanged:
      MoveWindow(0);
      DataSetChanged();
      break;
    case evDataSetScrolled:
      DataSetScrolled(MoveWindow(info.Distance));
      break;
    case evLayoutChanged:
      MoveWindow(0);
      LayoutChanged();
      break;
    case evUpdateRecord:
      UpdateRecord();
      break;
    case evCheckBrowseMode:
      CheckBrowseMode();
      break;
    case evFocusControl:
      if (info.FocusField != nullptr) FocusControl(*info.FocusField);
      break;
    default:
      break;
  }
}

// ---- TWenDataSource ----------------------------------------------------------------------

TWenDataSource::TWenDataSource(TComponent* owner) : TComponent(owner) {
  // The dataset is created with this data source as its owner and as its data source; the
  // destructor deletes it explicitly.
  data_set_ = new TWenDataSet(this);
}

TWenDataSource::~TWenDataSource() {
  // Links are detached from the back of the list. Each one goes inactive through UpdateState while
  // the dataset still exists to resize its buffers.
  MarkDestroying();
  while (!data_links_.empty()) RemoveDataLink(data_links_.back());
  delete data_set_;
  data_set_ = nullptr;
}

// Adds no duplicate check of its own; SetDataSource returns early when the link already uses this
// source. The buffer count grows before UpdateState activates the link, so its clamp sees the
// larger window.
void TWenDataSource::AddDataLink(TWenDataLink* link) {
  data_links_.push_back(link);
  link->data_source_ = this;
  if (data_set_ != nullptr) data_set_->UpdateBufferCount();
  link->UpdateState();
}

// link_removals_ counts only real removals; NotifyLinks compares it to see whether a handler
// detached a link. The dataset then shrinks its buffers to the remaining links' largest count.
void TWenDataSource::RemoveDataLink(TWenDataLink* link) {
  link->data_source_ = nullptr;
  auto it = std::find(data_links_.begin(), data_links_.end(), link);
  if (it != data_links_.end()) {
    data_links_.erase(it);
    ++link_removals_;
  }
  link->UpdateState();
  if (data_set_ != nullptr) data_set_->UpdateBufferCount();
}

void TWenDataSource::NotifyLinks(TWenDataEvent event, const TWenDataEventInfo& info) {
  // A handler may detach links: each one still listed when its turn comes is notified. The
  // links are taken as they stand now (on the stack for a usual number: every record move
  // comes here), and the list is searched only once a link has been removed.
  constexpr size_t kOnStack = 64;
  TWenDataLink* on_stack[kOnStack];
  std::vector<TWenDataLink*> on_heap;
  const size_t count = data_links_.size();
  TWenDataLink** links = on_stack;
  // More than 64 links are copied to the heap instead.
  if (count > kOnStack) {
    on_heap = data_links_;
    links = on_heap.data();
  } else {
    std::copy(data_links_.begin(), data_links_.end(), on_stack);
  }
  // Only links present when the notification starts are notified; links added by a handler are
  // not.
  const uint64_t removals = link_removals_;
  for (size_t i = 0; i < count; ++i) {
    if (link_removals_ != removals && !Contains(data_links_, links[i])) continue;
    links[i]->DataEvent(event, info);
  }
}

TWenDataSetState TWenDataSource::State() const {
  // A dataset without fields reports inactive even when open, so links stay inactive.
  if (data_set_ == nullptr || data_set_->Fields().empty()) return stInactive;
  return data_set_->State();
}

bool TWenDataSource::Next() { return data_set_ != nullptr && data_set_->Next(); }

// refreshing_ stops re-entry from events raised by the refresh itself. Nothing is done while the
// engine holds an error code, while designing, or while the dataset is closed.
void TWenDataSource::DataChanged() {
  if (refreshing_ || engine::ErrorCode != 0 || data_set_ == nullptr || Designing() ||
      data_set_->State() == stInactive) {
    return;
  }
  refreshing_ = true;
  try {
    if (!data_set_->ControlsDisabled()) {
      // Re-reads the window around the cursor; CancelNoEvents then leaves an edit or insert
      // without the BeforeCancel and AfterCancel handlers.
      data_set_->Resync(true);
      data_set_->CancelNoEvents();
    }
  } catch (...) {
    refreshing_ = false;
    throw;
  }
  refreshing_ = false;
}

// State changes reach the links even while inactive so they can go inactive; other events are
// dropped until the dataset is open.
void TWenDataSource::DataEvent(TWenDataEvent event, const TWenDataEventInfo& info) {
  if (event == evStateChanged) {
    NotifyLinks(event, info);
    return;
  }
  if (State() == stInactive) return;
  NotifyLinks(event, info);
  // Every event up to evLayoutChanged in the enum's order calls OnDataChange; only field and
  // record changes pass their field.
  if (event <= evLayoutChanged) {
    if (OnDataChange) {
      OnDataChange(this,
                   event == evFieldChanged || event == evRecordChanged ? info.Field : nullptr);
    }
  } else if (event == evUpdateRecord) {
    if (OnUpdateData) OnUpdateData(this);
  }
}

// Defaults for a source tied to no table. _Refresh succeeds while _Next and _Prior fail, so an
// opened dataset reads one record whose bookmark flag is bfBOF. GetRecordCount reports 0, so Edit
// turns into Insert.
int TWenDataSource::GetBookmarkSize() { return 4; }
void TWenDataSource::PutMemo(const std::string&, const std::vector<std::string>&) {}
int TWenDataSource::SetToBookmark(const uint8_t*) { return 0; }
void TWenDataSource::ClearFields() {}
uint8_t TWenDataSource::GetBookmark(uint8_t*) { return bfBOF; }
void TWenDataSource::GetMemo(int32_t, std::vector<std::string>& lines) {
  lines.clear();
  lines.push_back("Not linked");
}
int32_t TWenDataSource::GetRecordCount() { return 0; }
bool TWenDataSource::IsDeleted() { return false; }
bool TWenDataSource::_Delete() { return true; }
bool TWenDataSource::_First() { return true; }
bool TWenDataSource::_Insert() { return true; }
bool TWenDataSource::_Last() { return true; }
bool TWenDataSource::_MoveBy(int32_t) { return true; }
bool TWenDataSource::_Next() { return false; }
bool TWenDataSource::_Post() { return true; }
bool TWenDataSource::_Prior() { return false; }
bool TWenDataSource::_Refresh() { return true; }
bool TWenDataSource::_Restore() { return true; }
bool TWenDataSource::GetCanModify() { return true; }

// Forwards each event property to the dataset; the getter returns an empty handler when there is
// no dataset.
#define WEN_DS_EVENT(Name, Type)                              \
  Type TWenDataSource::GetDS##Name() const {                  \
    return data_set_ != nullptr ? data_set_->Name : Type();   \
  }                                                           \
  void TWenDataSource::SetDS##Name(Type e) {                  \
    if (data_set_ != nullptr) data_set_->Name = std::move(e); \
  }
WEN_DS_EVENT(BeforeCancel, TWenDataSetNotifyConfirmEvent)
WEN_DS_EVENT(BeforeDelete, TWenDataSetNotifyConfirmEvent)
WEN_DS_EVENT(BeforeRestore, TWenDataSetNotifyConfirmEvent)
WEN_DS_EVENT(BeforeEdit, TWenDataSetNotifyConfirmEvent)
WEN_DS_EVENT(BeforeInsert, TWenDataSetNotifyConfirmEvent)
WEN_DS_EVENT(BeforePost, TWenDataSetNotifyConfirmEvent)
WEN_DS_EVENT(AfterCancel, TWenDataSetNotifyEvent)
WEN_DS_EVENT(AfterDelete, TWenDataSetNotifyEvent)
WEN_DS_EVENT(AfterRestore, TWenDataSetNotifyEvent)
WEN_DS_EVENT(AfterEdit, TWenDataSetNotifyEvent)
WEN_DS_EVENT(AfterInsert, TWenDataSetNotifyEvent)
WEN_DS_EVENT(AfterPost, TWenDataSetNotifyEvent)
#undef WEN_DS_EVENT

// ---- TWenDataSet: fields -----------------------------------------------------------------

TWenDataSet::TWenDataSet(TWenDataSource* data_source)
    : TComponent(data_source), data_source_(data_source) {}

TWenDataSet::~TWenDataSet() {
  // Destroying() makes SetActive(false) skip the BeforeClose and AfterClose handlers. The fields
  // are owned through raw pointers.
  MarkDestroying();
  SetActive(false);
  for (TWenField* f : fields_) delete f;
  fields_.clear();
}

// Example: "  Cust Name X" trims and lower-cases to "cust name x", is cut to "cust name ", then
// stored as "cust_name_". The duplicate check runs on that stored form. A trailing blank of the
// cut name becomes '_', since trimming happened before the cut.
std::unique_ptr<TWenField> TWenDataSet::NewField(const std::string& name, char type, int len,
                                                 int dec, bool table_layout) {
  // A field name holds at most 10 characters; the checks see the name as it is stored.
  std::string n = LowerStr(engine::AllTrim(name)).substr(0, 10);
  if (n.empty()) RaiseMsg(kMsgFieldNameMissing);
  std::replace(n.begin(), n.end(), ' ', '_');
  if (FindField(n) != nullptr) RaiseMsgFmt(kMsgDuplicateFieldName, {n});
  bool valid = n[0] >= 'a' && n[0] <= 'z';
  for (char c : n) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) valid = false;
  }
  if (!valid) RaiseMsgFmt(kMsgInvalidFieldName, {n});

  // Lower-case type letters are upper-cased; the error message shows the type as passed.
  const char t = (type >= 'a' && type <= 'z') ? static_cast<char>(type - 32) : type;
  switch (t) {
    case 'C':
      // Only a table's character field may have length 0.
      len = std::clamp(len, table_layout ? 0 : 1, 255);
      dec = 0;
      break;
    case 'D':
      len = 8, dec = 0;
      break;
    case 'F':
    case 'N':
      // Outside tables the decimals leave room for at least a point and one digit: len 5, dec 4
      // gives dec 3; len 1 gives dec 0.
      len = std::clamp(len, 1, 19);
      if (dec < 0) dec = 0;
      // A table's decimals stay as they are: they decide its slot (a real or an integer).
      if (!table_layout && dec > len - 2) dec = len < 2 ? 0 : len - 2;
      break;
    case 'L':
      len = 1, dec = 0;
      break;
    case 'M':
      len = 10, dec = 0;
      break;
    default:
      // RaiseMsgFmt does not return, so no case falls out of the switch with an unknown type.
      RaiseMsgFmt(kMsgInvalidFieldType, {std::string(1, type), n});
  }
  auto field = std::make_unique<TWenField>(this);
  field->FieldName = n;
  field->FieldType = t;
  field->Len = static_cast<uint8_t>(len);
  field->Dec = static_cast<uint8_t>(dec);
  field->NativeSize = TWenField::NativeSizeOf(t, field->Len, field->Dec);
  return field;
}

// UserVar is the address the field's bytes are copied from on every record read (CopyUserVarsTo).
// fields_ takes ownership from the unique_ptr.
TWenField* TWenDataSet::AddField(const std::string& name, char type, int len, int dec,
                                 uint8_t* user_var) {
  std::unique_ptr<TWenField> field = NewField(name, type, len, dec, false);
  field->UserVar = user_var;
  fields_.push_back(field.release());
  return fields_.back();
}

// The len in the memo test is the caller's, because NewField always turns a memo's length into 10.
// The error text is formatted directly, not taken from the string table.
TWenField* TWenDataSet::AddTableField(const std::string& name, char type, int len, int dec,
                                      uint8_t* slot, size_t slot_size) {
  std::unique_ptr<TWenField> field = NewField(name, type, len, dec, true);
  // The engine reads a memo reference as a number written out in the field's width; in any
  // other width than 10 it is not a reference of this format (a binary block number would
  // read as another memo's).
  if (field->NativeSize != slot_size || (field->FieldType == 'M' && len != 10)) {
    throw EWendalError(FormatMsg("Field '%s' defined as %s(%d,%d) cannot be read",
                                 {field->FieldName, field->FieldType, len, dec}));
  }
  field->UserVar = slot;
  fields_.push_back(field.release());
  return fields_.back();
}

// Case-insensitive linear search; nullptr when no field matches.
TWenField* TWenDataSet::FindField(const std::string& name) const {
  const std::string key = LowerStr(name);
  for (TWenField* f : fields_) {
    if (LowerStr(f->FieldName) == key) return f;
  }
  return nullptr;
}

// Raises kMsgFieldNotFound instead of returning nullptr.
TWenField* TWenDataSet::FieldByName(const std::string& name) const {
  TWenField* f = FindField(name);
  if (f == nullptr) RaiseMsgFmt(kMsgFieldNotFound, {name});
  return f;
}

void TWenDataSet::ClearFieldList() {
  // The buffers are laid out for the fields: an open dataset is closed first.
  if (Active()) Close();
  for (TWenField* f : fields_) delete f;
  fields_.clear();
}

// buffers_ holds buffer_count_ + 1 entries; any index outside them gives nullptr.
uint8_t* TWenDataSet::Buffer(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= buffers_.size()) return nullptr;
  return buffers_[i].data();
}

// nullptr while closed or while the window holds no record.
uint8_t* TWenDataSet::ActiveBuffer() {
  if (state_ == stInactive || record_count_ == 0) return nullptr;
  return Buffer(active_record_);
}

uint8_t* TWenDataSet::FieldValue(const TWenField* field) {
  uint8_t* buf = ActiveBuffer();
  // A field added after the dataset opened has no place in its buffers.
  if (buf == nullptr || field->Offset < 1 || field->Offset + field->NativeSize > bookmark_offset_)
    return nullptr;
  return buf + field->Offset;
}

// ---- TWenDataSet: events and state -------------------------------------------------------

void TWenDataSet::DataEvent(TWenDataEvent event, const TWenDataEventInfo& info) {
  // A change to a stored field marks the record modified and recalculates when AutoCalcFields is
  // set. Change runs for calculated fields too, and both happen even while controls are disabled.
  if (event == evFieldChanged && info.Field != nullptr) {
    if (!info.Field->Calculated) {
      modified_ = true;
      if (calc_field_count_ != 0 && AutoCalcFields) CalculateFields();
    }
    info.Field->Change();
  }
  // While controls are disabled, events are held back. A close or a layout change upgrades the
  // pending event from evDataSetChanged to evLayoutChanged.
  if (disable_count_ > 0) {
    if ((event == evStateChanged && state_ == stInactive) || event == evLayoutChanged)
      enable_event_ = evLayoutChanged;
    return;
  }
  if (data_source_ != nullptr) data_source_->DataEvent(event, info);
}

void TWenDataSet::CalculateFields() {
  if (OnCalcFields) OnCalcFields(this);
}

void TWenDataSet::NewRecord() {
  if (OnNewRecord) OnNewRecord(this);
}

void TWenDataSet::SendEvent(TWenDataEvent event, const TWenDataEventInfo& info) {
  DataEvent(event, info);
}

// Every state change clears modified_ and notifies; setting the same state again sends nothing.
void TWenDataSet::SetState(TWenDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  SendEvent(evStateChanged);
}

// A handler may clear ok to veto; with no handler the answer is yes.
bool TWenDataSet::Confirm(const TWenDataSetNotifyConfirmEvent& event) {
  bool ok = true;
  if (event) event(this, ok);
  return ok;
}

void TWenDataSet::Fire(const TWenDataSetNotifyEvent& event) {
  if (event) event(this);
}

void TWenDataSet::CheckActive() {
  if (state_ == stInactive) RaiseMsg(kMsgDataSetClosed);
}

void TWenDataSet::CheckCanModify() {
  if (!can_modify_) RaiseMsg(kMsgDataSetReadOnly);
}

// Calls nest: only the first one saves the state and resets the pending event.
void TWenDataSet::DisableControls() {
  if (disable_count_ == 0) {
    disable_state_ = state_;
    enable_event_ = evDataSetChanged;
  }
  ++disable_count_;
}

// An unmatched call is ignored. The last matching call reports a state change made while disabled.
// It then sends the pending event when the dataset was open both before and now, and the event is
// not negative.
void TWenDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ != 0) return;
  if (disable_state_ != state_) SendEvent(evStateChanged);
  if (disable_state_ != stInactive && state_ != stInactive && enable_event_ >= 0)
    SendEvent(static_cast<TWenDataEvent>(enable_event_));
}

int32_t TWenDataSet::GetRecordCount() {
  return data_source_ != nullptr ? data_source_->GetRecordCount() : 0;
}

// ---- TWenDataSet: opening and closing ----------------------------------------------------

void TWenDataSet::SetActive(bool active) {
  // While the form is read, only the wanted state is kept; Loaded applies it.
  if (Loading()) {
    streamed_active_ = active;
    return;
  }
  if (active == Active()) return;
  // A failed open closes the cursor again and leaves the state inactive. On close the state goes
  // inactive first, so links go inactive before the buffers are dropped.
  if (active) {
    Fire(BeforeOpen);
    try {
      OpenCursor();
    } catch (...) {
      CloseCursor();
      throw;
    }
    SetState(stBrowse);
    Fire(AfterOpen);
  } else {
    if (!Destroying()) Fire(BeforeClose);
    SetState(stInactive);
    CloseCursor();
    if (!Destroying()) Fire(AfterClose);
  }
}

void TWenDataSet::Loaded() {
  // The base class ends loading for owned components before the dataset opens.
  TComponent::Loaded();
  if (streamed_active_) SetActive(true);
}

// Lays out the buffer: deleted flag at 0, fields from 1 in list order, then a bookmark flag byte
// and the bookmark. Example: fields of 10 and 8 bytes with a 4-byte bookmark give offsets 1 and
// 11, bookmark_offset_ 19 and record_size_ 24.
void TWenDataSet::OpenCursor() {
  can_modify_ = data_source_ != nullptr && data_source_->GetCanModify();
  cursor_open_ = true;
  uint32_t offset = 1;
  for (TWenField* f : fields_) {
    f->Offset = static_cast<uint16_t>(offset);
    offset += f->NativeSize;
  }
  bookmark_size_ =
      static_cast<uint16_t>(data_source_ != nullptr ? data_source_->GetBookmarkSize() : 0);
  bookmark_offset_ = static_cast<uint16_t>(offset);
  record_size_ = static_cast<uint16_t>(offset + 1 + bookmark_size_);
  buffers_.clear();
  buffer_count_ = 0;
  ClearBuffers();
  // buffer_count_ is 0 here, so UpdateBufferCount always resizes and fills the window from the
  // first record.
  if (data_source_ != nullptr) data_source_->_First();
  UpdateBufferCount();
  bof_ = true;
}

void TWenDataSet::CloseCursor() {
  buffers_.clear();
  buffer_count_ = 0;
  ClearBuffers();
  can_modify_ = false;
  cursor_open_ = false;
}

// ---- TWenDataSet: the buffer window ------------------------------------------------------

void TWenDataSet::UpdateBufferCount() {
  // At least one buffer, or the largest count of any link; nothing while the cursor is closed, as
  // OpenCursor calls it again.
  if (data_source_ == nullptr || !cursor_open_) return;
  int32_t count = 1;
  for (const TWenDataLink* link : data_source_->DataLinks())
    count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

void TWenDataSet::SetBufferCount(int32_t count) {
  if (buffer_count_ == count) return;
  auto shift_links = [this](int32_t delta) {
    for (TWenDataLink* link : data_source_->DataLinks()) link->first_record_ += delta;
  };
  // Example: 5 buffers and 5 records, active 4, one link starting at 2, shrinking to 3. delta =
  // min(4, 2) = 2, buffers 2 to 4 move to 0 to 2, active becomes 2, and the link's first record
  // becomes 0.
  if (count < buffer_count_ && record_count_ > 0) {
    // Keep the records the links show: drop those in front of the lowest window.
    int32_t delta = active_record_;
    for (const TWenDataLink* link : data_source_->DataLinks())
      delta = std::min(delta, link->FirstRecord());
    delta = std::max(delta, 0);
    for (int32_t i = 0; i < count; ++i) MoveBuffer(i + delta, i);
    active_record_ -= delta;
    if (current_record_ != -1) current_record_ -= delta;
    record_count_ = std::min(record_count_ - delta, count);
    if (current_record_ >= record_count_ || current_record_ < 0) current_record_ = -1;
    shift_links(-delta);
  }
  // The buffer at index count is the spare that reads and inserts use; existing buffers keep their
  // bytes and new ones are zeroed.
  buffers_.resize(static_cast<size_t>(count) + 1);
  for (auto& b : buffers_) b.resize(record_size_, 0);
  buffer_count_ = count;
  GetNextRecords();
  // Each record read in front shifts the rows the links show down by one, so their windows follow.
  shift_links(GetPriorRecords());
}

// An empty window stands at both ends.
void TWenDataSet::ClearBuffers() {
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

void TWenDataSet::ActivateBuffers() {
  record_count_ = 1;
  active_record_ = 0;
  current_record_ = 0;
  bof_ = false;
  eof_ = false;
}

// Whole buffers move, not their bytes; the ones between shift by one. Example: from 0 to 3 turns
// [a,b,c,d] into [b,c,d,a].
void TWenDataSet::MoveBuffer(int32_t from, int32_t to) {
  if (from == to) return;
  if (from + 1 == to || to + 1 == from) {
    buffers_[from].swap(buffers_[to]);
    return;
  }
  if (from < to) {
    std::rotate(buffers_.begin() + from, buffers_.begin() + from + 1, buffers_.begin() + to + 1);
  } else {
    std::rotate(buffers_.begin() + to, buffers_.begin() + from, buffers_.begin() + from + 1);
  }
}

// Example: a 10-byte field at offset 1 read from p and an 8-byte one at offset 11 read from p + 10
// are copied as one 18-byte run. Fields without a variable, or laid out after the dataset opened,
// are skipped.
void TWenDataSet::CopyUserVarsTo(uint8_t* buffer) {
  // Fields that lie one after the other in both buffers (as a table's fields do) are copied
  // as one run: a record is read at every move.
  const uint8_t* run_from = nullptr;
  size_t run_to = 0;
  size_t run_size = 0;
  for (const TWenField* f : fields_) {
    if (f->UserVar == nullptr || f->Offset < 1 || f->Offset + f->NativeSize > bookmark_offset_)
      continue;
    if (run_size > 0 && f->UserVar == run_from + run_size && f->Offset == run_to + run_size) {
      run_size += f->NativeSize;
      continue;
    }
    if (run_size > 0) std::memcpy(buffer + run_to, run_from, run_size);
    run_from = f->UserVar;
    run_to = f->Offset;
    run_size = f->NativeSize;
  }
  if (run_size > 0) std::memcpy(buffer + run_to, run_from, run_size);
}

// Usually reads into the spare buffer at record_count_, so a failed read leaves the window as it
// was. gmCurrent re-reads the record under the cursor.
bool TWenDataSet::GetRecord(int32_t index, int how) {
  bool ok = false;
  switch (how) {
    case gmCurrent:
      ok = data_source_->_Refresh();
      break;
    case gmNext:
      ok = data_source_->_Next();
      break;
    default:
      ok = data_source_->_Prior();
      break;
  }
  if (!ok) return false;
  uint8_t* buf = buffers_[index].data();
  buf[0] = data_source_->IsDeleted() ? '*' : ' ';
  CopyUserVarsTo(buf);
  if (calc_field_count_ > 0) CalculateFields();
  // GetBookmark returns the flag and writes the bookmark bytes after it.
  buf[bookmark_offset_] = data_source_->GetBookmark(buf + bookmark_offset_ + 1);
  return true;
}

bool TWenDataSet::GetNextRecord() {
  // The source's cursor is placed on the last buffered record before reading the next one.
  if (record_count_ > 0) SetCurrentRecord(record_count_ - 1);
  // The data source's cursor stands on a record, not before it: an empty window starts with
  // the record the cursor is on.
  const bool ok = GetRecord(record_count_, record_count_ == 0 ? gmCurrent : gmNext);
  if (!ok) {
    current_record_ = -1;
    return false;
  }
  if (record_count_ == 0) {
    ActivateBuffers();
  } else if (record_count_ < buffer_count_) {
    ++record_count_;
  } else {
    // A full window drops its oldest record into the spare slot, so the new one lands at
    // record_count_ - 1. active_record_ is left for the caller to adjust.
    MoveBuffer(0, record_count_);
  }
  current_record_ = record_count_ - 1;
  return true;
}

bool TWenDataSet::GetPriorRecord() {
  // The cursor is placed on the first buffered record before reading the prior one.
  if (record_count_ > 0) SetCurrentRecord(0);
  if (!GetRecord(record_count_, gmPrior)) {
    current_record_ = -1;
    return false;
  }
  if (record_count_ == 0) {
    ActivateBuffers();
  } else {
    // The record read into the spare slot moves to the front. In a window that is not full,
    // active_record_ follows its record; in a full one the last record falls into the spare slot
    // and the index stays.
    MoveBuffer(record_count_, 0);
    if (record_count_ < buffer_count_) {
      ++record_count_;
      ++active_record_;
    }
  }
  current_record_ = 0;
  return true;
}

// Both fill loops stop when the window is full or a read fails, and return the number of records
// read.
int32_t TWenDataSet::GetNextRecords() {
  int32_t n = 0;
  while (record_count_ < buffer_count_ && GetNextRecord()) ++n;
  return n;
}

int32_t TWenDataSet::GetPriorRecords() {
  int32_t n = 0;
  while (record_count_ < buffer_count_ && GetPriorRecord()) ++n;
  return n;
}

void TWenDataSet::SetCurrentRecord(int32_t index) {
  // current_record_ names the buffer the source's cursor stands on; -1 means unknown, which forces
  // a seek.
  if (current_record_ == index) return;
  uint8_t* buf = buffers_[index].data();
  switch (buf[bookmark_offset_]) {
    case bfCurrent:
      data_source_->SetToBookmark(buf + bookmark_offset_ + 1);
      break;
    case bfBOF:
      data_source_->_First();
      bof_ = true;
      break;
    default:
      // A buffer flagged EOF stands after the last record, where the next prior read must
      // find the last record itself.
      data_source_->_Last();
      data_source_->_Next();
      eof_ = true;
      break;
  }
  current_record_ = index;
}

// With exact only the current record counts. Otherwise the next and then the prior record stand
// in, as after cancelling an insert at the end.
void TWenDataSet::Resync(bool exact) {
  CheckActive();
  if (exact) {
    current_record_ = -1;
    if (!GetRecord(record_count_, gmCurrent)) {
      // The current record cannot be read (empty table, or past the end): nothing to show.
      ClearBuffers();
      SendEvent(evDataSetChanged);
      return;
    }
  } else if (!GetRecord(record_count_, gmCurrent) && !GetRecord(record_count_, gmNext) &&
             !GetRecord(record_count_, gmPrior)) {
    ClearBuffers();
    SendEvent(evDataSetChanged);
    return;
  }
  // The old row of the active record: up to that many records are read in front, so it stays on
  // the same row. Example: active 2 with two earlier records present ends at active 2 again.
  int32_t count = active_record_;
  MoveBuffer(record_count_, 0);
  ActivateBuffers();
  while (count > 0 && GetPriorRecord()) --count;
  GetNextRecords();
  GetPriorRecords();
  if (exact) SetCurrentRecord(active_record_);
  SendEvent(evDataSetChanged);
}

// ---- TWenDataSet: moving and editing -----------------------------------------------------

bool TWenDataSet::BrowseModeReady() {
  // Links first write their pending edits, then an edit or insert is posted; false when the post
  // fails or the state does not return to browse.
  CheckActive();
  SendEvent(evCheckBrowseMode);
  if (state_ == stEdit || state_ == stInsert) return Post() && state_ == stBrowse;
  return true;
}

void TWenDataSet::CheckBrowseMode() { BrowseModeReady(); }

bool TWenDataSet::MoveBy(int32_t distance) { return MoveRecords(distance, nullptr); }

// blocked is set only when a pending post fails. A move toward an end the dataset already stands
// at reads nothing.
bool TWenDataSet::MoveRecords(int32_t distance, bool* blocked) {
  // A record that could not be posted keeps the dataset where it is.
  if (!BrowseModeReady()) {
    if (blocked != nullptr) *blocked = true;
    return false;
  }
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    int32_t moved = 0;  // how far the records moved within the window
    while (distance > 0) {
      if (active_record_ < record_count_ - 1) {
        ++active_record_;
      } else {
        const bool full = record_count_ >= buffer_count_;
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        // Example: a full window of 3 with active 2 moving 1 reads a record, drops buffer 0 and
        // keeps active 2. moved -1 lets each link's window follow its records.
        if (full) {
          --moved;
        } else {
          active_record_ = record_count_ - 1;
        }
      }
      --distance;
    }
    while (distance < 0) {
      if (active_record_ > 0) {
        --active_record_;
      } else {
        const bool full = record_count_ >= buffer_count_;
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        if (full) ++moved;
        active_record_ = 0;
      }
      ++distance;
    }
    TWenDataEventInfo info;
    info.Distance = moved;
    SendEvent(evDataSetScrolled, info);
  }
  // The cursor follows the active record, and evDataSetChanged is sent even when nothing moved.
  if (record_count_ > 0) SetCurrentRecord(active_record_);
  SendEvent(evDataSetChanged);
  return !bof_ && !eof_;
}

bool TWenDataSet::Next() {
  bool blocked = false;
  MoveRecords(1, &blocked);
  // Reports the end of data only, unlike MoveBy, which also reports the beginning.
  return !blocked && !eof_;
}

void TWenDataSet::Edit() {
  if (state_ == stEdit || state_ == stInsert) return;
  CheckActive();
  // Nothing to edit: a new record instead.
  if (GetRecordCount() == 0 || record_count_ == 0) {
    Insert();
    return;
  }
  if (!BrowseModeReady()) return;
  CheckCanModify();
  if (!Confirm(BeforeEdit)) return;
  SetCurrentRecord(active_record_);
  // Start from the record as it is stored now.
  if (data_source_->_Refresh()) {
    uint8_t* buf = ActiveBuffer();
    buf[0] = data_source_->IsDeleted() ? '*' : ' ';
    CopyUserVarsTo(buf);
  }
  if (calc_field_count_ > 0) CalculateFields();
  SetState(stEdit);
  Fire(AfterEdit);
}

// The deleted flag and fields are zeroed and filled from the field variables after the source's
// ClearFields.
void TWenDataSet::InitRecord(uint8_t* buffer) {
  // Everything before the bookmark; the caller sets the bookmark flag.
  std::memset(buffer, 0, bookmark_offset_);
  data_source_->ClearFields();
  CopyUserVarsTo(buffer);
  buffer[0] = ' ';
}

void TWenDataSet::Insert() {
  if (!BrowseModeReady()) return;
  CheckCanModify();
  if (!Confirm(BeforeInsert)) return;
  const bool empty = record_count_ == 0;
  // The spare buffer moves to the active row, pushing that record and those after it down one; in
  // a full window the last one falls into the spare slot.
  MoveBuffer(record_count_, active_record_);
  uint8_t* buf = buffers_[active_record_].data();
  InitRecord(buf);
  if (empty) {
    buf[bookmark_offset_] = bfBOF;
  } else {
    // The bookmark of the record after it (the buffer that was active).
    const uint8_t* after = buffers_[active_record_ + 1].data();
    std::memcpy(buf + bookmark_offset_, after + bookmark_offset_, 1u + bookmark_size_);
  }
  if (record_count_ < buffer_count_) ++record_count_;
  current_record_ = -1;  // the buffers moved: the cursor's buffer is no longer known
  SetState(stInsert);
  NewRecord();
  // Values set by OnNewRecord do not count, so posting an untouched new record only cancels it.
  modified_ = false;
  SendEvent(evDataSetChanged);
  Fire(AfterInsert);
}

// The window is rebuilt from the end: an EOF-flagged buffer, then as many earlier records as fit
// in front of it, with the new record last.
void TWenDataSet::Append() {
  if (!BrowseModeReady()) return;
  CheckCanModify();
  if (!Confirm(BeforeInsert)) return;
  ClearBuffers();
  uint8_t* buf = buffers_[0].data();
  InitRecord(buf);
  buf[bookmark_offset_] = bfEOF;
  record_count_ = 1;
  bof_ = false;
  GetPriorRecords();
  active_record_ = record_count_ - 1;
  SetCurrentRecord(active_record_);
  data_source_->_Next();
  SendEvent(evDataSetChanged);
  InitRecord(ActiveBuffer());
  SetState(stInsert);
  NewRecord();
  modified_ = false;
  SendEvent(evDataSetChanged);
  Fire(AfterInsert);
}

bool TWenDataSet::Post() {
  // Raises when the dataset is neither editing nor inserting.
  if (state_ != stEdit && state_ != stInsert) RaiseMsg(kMsgNotEditing);
  // Links write their values now; field changes set modified_.
  SendEvent(evUpdateRecord);
  // Nothing changed: the edit ends without a write, and true is returned.
  if (!modified_) {
    CancelNoEvents();
    return true;
  }
  SendEvent(evCheckBrowseMode);
  bool ok = true;
  // Events raised by BeforePost handlers are held until it returns.
  DisableControls();
  try {
    ok = Confirm(BeforePost);
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  if (!ok) {
    // A vetoed post reloads the buffer from the field variables and stays in edit or insert.
    CopyUserVarsTo(ActiveBuffer());
    SendEvent(evDataSetChanged);
    return false;
  }
  const bool written = state_ == stEdit ? data_source_->_Post() : data_source_->_Insert();
  // A failed write leaves the record being edited as the user left it.
  if (!written) return false;
  uint8_t* buf = ActiveBuffer();
  buf[bookmark_offset_] = data_source_->GetBookmark(buf + bookmark_offset_ + 1);
  current_record_ = active_record_;  // the data source stands on the record just written
  SetState(stBrowse);
  // Re-reads the window around the written record, which SetState(stBrowse) no longer marks as
  // modified.
  Resync(true);
  Fire(AfterPost);
  return true;
}

// Leaves edit or insert without the cancel handlers; Resync(false) finds a neighbour when the
// discarded record cannot be read.
void TWenDataSet::CancelNoEvents() {
  if (state_ != stEdit && state_ != stInsert) return;
  SetState(stBrowse);
  Resync(false);
}

void TWenDataSet::Cancel() {
  if (state_ != stEdit && state_ != stInsert) return;
  // Links write pending values first, and BeforeCancel may keep the edit going.
  SendEvent(evCheckBrowseMode);
  if (!Confirm(BeforeCancel)) return;
  SetState(stBrowse);
  Resync(false);
  SendEvent(evDataSetChanged);
  Fire(AfterCancel);
}

}  // namespace components
