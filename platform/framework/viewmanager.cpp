/*
 * Walks a storage view in record order or by a key, reading the next or previous record, testing
 * it against an optional compiled filter and then against ValidateRecord. Each positioning call
 * (Reset, ResetToBuffer, ResetAt, RegetAt) first compiles a changed filter and, when access()
 * yields a file manager, opens the file through UseFile. Next and Previous only read from where
 * the view stands.
 */
#include "platform/framework/viewmanager.h"

#include "platform/core/text.h"
#include "platform/framework/errors.h"
#include "platform/framework/listqueue.h"
#include "platform/storage/sharelock.h"

namespace zelk::fw {
namespace {

// Put in errorText when the filter fails to compile: kUnknownName picks the second text, any other
// code the first.
const char* kBadExpressionText = "Bad Expression Syntax";
const char* kUnknownNameText = "Unknown Identifier in Expression";

}  // namespace

ViewManager::~ViewManager() = default;

void ViewManager::Init(storage::File& view, RelationManager& relation) {
  View = &view;
  Primary = &relation;
}

void ViewManager::Kill() { filter_.reset(); }

void ViewManager::SetOrder(int key) { order_ = key; }

// Compiling is deferred to the next positioning call. Next and Previous do not compile, so until
// one of those calls the view reads unfiltered.
void ViewManager::SetFilter(std::string_view expression) {
  filterText_ = std::string(expression);
  filter_.reset();
  filterChanged_ = true;
}

void ViewManager::prepareFilter() {
  if (!filterChanged_) return;
  filterChanged_ = false;
  filter_.reset();
  std::string_view t = trim(filterText_);
  // A blank or all-space expression leaves no filter, so every record passes.
  if (t.empty()) return;
  Filter::Error err;
  filter_ = Filter::compile(t, &err);
  if (filter_) return;
  // The list goes on without the filter.
  ErrorStatusClass& st = globalErrorStatus();
  st.errorCode = err.code;
  st.errorText = err.code == kUnknownName ? kUnknownNameText : kBadExpressionText;
  st.fileErrorCode = 0;
  st.fileErrorText = err.text;
  // The file manager's own error class is used when it has one, else the global one.
  ErrorClass* errors = access() && access()->Errors ? access()->Errors : &globalErrors();
  if (access()) st.file = access()->GetName();
  errors->Throw(msg::kViewFilter);
}

std::uint8_t ViewManager::Reset() {
  prepareFilter();
  FileManager* fm = access();
  if (fm && fm->UseFile(kUseOpen) != kLevelOk) return kNotify;
  // kRecordOrder positions in record order; any other value positions by that key.
  int r = order_ == kRecordOrder ? View->set() : View->set(order_);
  if (r == 0) return kLevelOk;
  // Whatever firstTelling answers, the result is fatal; it only decides whether message 1 is
  // shown.
  if (fm && storage::BusyAction::firstTelling()) fm->Throw(msg::kRecordAccess);
  return kFatal;
}

std::uint8_t ViewManager::ResetToBuffer() {
  if (order_ == kRecordOrder) {
    std::string p = View->position();
    // An empty position means there is no current record, so the walk restarts from the start.
    return p.empty() ? Reset() : ResetAt(p);
  }
  prepareFilter();
  FileManager* fm = access();
  if (fm && fm->UseFile(kUseOpen) != kLevelOk) return kNotify;
  int r = View->setAt(order_);
  if (r == 0) return kLevelOk;
  if (fm && storage::BusyAction::firstTelling()) fm->Throw(msg::kRecordAccess);
  return kFatal;
}

std::uint8_t ViewManager::ResetAt(std::string_view position) {
  prepareFilter();
  FileManager* fm = access();
  if (fm && fm->UseFile(kUseOpen) != kLevelOk) return kNotify;
  // A failed reset is a plain kNotify, with no message.
  return View->reset(position) == 0 ? kLevelOk : std::uint8_t{kNotify};
}

std::uint8_t ViewManager::RegetAt(std::string_view position) {
  prepareFilter();
  FileManager* fm = access();
  if (fm && fm->UseFile(kUseOpen) != kLevelOk) return kNotify;
  if ((fm ? fm->TryReget(position) : View->reget(position)) != 0) return kNotify;
  ++Reads;
  // A record the filter rejects or ValidateRecord refuses counts as not found, although Reads
  // still counts it.
  if (filter_ && !filter_->test()) return kNotify;
  return ValidateRecord() == record::kOk ? kLevelOk : std::uint8_t{kNotify};
}

// kRecordNotAvailable (no more records) ends with kNotify and no message. A record the filter
// rejects, or one ValidateRecord answers with anything but kOk or kOutOfRange, is skipped;
// kOutOfRange ends the walk with kNotify.
std::uint8_t ViewManager::read(bool forward) {
  FileManager* fm = access();
  for (;;) {
    int r = fm ? (forward ? fm->TryNext() : fm->TryPrevious()) : (forward ? View->next() : View->previous());
    if (r == storage::kRecordNotAvailable) return kNotify;
    if (r != 0) {
      if (fm && storage::BusyAction::firstTelling()) fm->Throw(msg::kRecordAccess);
      return kFatal;
    }
    ++Reads;
    if (filter_ && !filter_->test()) continue;
    switch (ValidateRecord()) {
      case record::kOk: return kLevelOk;
      case record::kOutOfRange: return kNotify;
      default: break;
    }
  }
}

std::uint8_t ViewManager::Next() { return read(true); }
std::uint8_t ViewManager::Previous() { return read(false); }

std::string ViewManager::Position() {
  std::string p = View->position();
  // Cut to ListQueue::kPositionSize so that the position fits a list queue entry.
  if (p.size() > ListQueue::kPositionSize) p.resize(ListQueue::kPositionSize);
  return p;
}

// Accepts every record; an override can skip records or, with kOutOfRange, end a walk.
std::uint8_t ViewManager::ValidateRecord() { return record::kOk; }

}  // namespace zelk::fw
