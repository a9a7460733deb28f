/*
 * Implements the form pattern over WindowPattern. The constructor resolves control names to
 * numbers and field names to 1-based field numbers, and clears the thread's history copy on its
 * first use. The Init hooks then register history and update files, prime the record and make view
 * mode read-only. TakeEvent compares the file buffer with the record captured at the first event
 * and records per window serial whether input is held. Kill removes that record, and
 * inputHeldStartedFrom scans the records under one mutex.
 */
#include "app/patterns/form.h"

#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/core/codepage.h"
#include "platform/storage/file.h"

namespace zelk::app {
namespace {

namespace request = fw::request;

// Limit applied to ActionMessage in Ask before it becomes the window title.
constexpr std::size_t kActionMessageSize = 39;

// The forms' input, by the form window's serial: the window its thread was started
// from and whether it holds typed input.
struct HeldInput {
  std::uint64_t from;
  bool held;
};
// Guards heldInput; form threads write it in TakeEvent and Kill while other threads read it in
// inputHeldStartedFrom.
std::mutex heldMutex;
// Function-local static, so the map is built on first use from any thread.
std::map<std::uint64_t, HeldInput>& heldInput() {
  static std::map<std::uint64_t, HeldInput> m;  // under heldMutex
  return m;
}

// The number of the record's field called name (1 for the first); a name the record
// (or a form without a file) lacks throws.
int fieldNumber(const ui::Window& window, const storage::FileDecl* d, std::string_view name) {
  // A null declaration, meaning the form has no file, falls straight through to the throw.
  if (d)
    for (std::size_t i = 0; i < d->fields.size(); ++i)
      if (d->fields[i].name == name) return static_cast<int>(i) + 1;
  throw std::logic_error("form " + window.def().key + " has no field " + std::string(name));
}

}  // namespace

Ctl okButton(ui::Rect at) {
  return Ctl(ui::Kind::Button, "?OK", at).text("&OK").tip("Accept data and close the window").icon("WAOK.ICO");
}

Ctl cancelButton(ui::Rect at) {
  return Ctl(ui::Kind::Button, "?CANCEL", at).text("&Закрыть").tip("Cancel operation").icon("WACANCEL.ICO");
}

WindowSetup formWindowSetup(std::string procedureName, std::vector<RelateOf> files, ControlName firstField) {
  WindowSetup s;
  s.procedureName = std::move(procedureName);
  s.files = std::move(files);
  s.firstField = std::move(firstField);
  s.resizer = WindowSetup::Resize{2, true, false};
  s.buttons = {{"?CANCEL", fw::response::kCancelled}};
  return s;
}

FormPattern::FormPattern(ui::Window& window, WindowSetup setup, FormSetup form)
    : WindowPattern(window, std::move(setup)), form_(std::move(form)) {
  // Resolving in the constructor means a misnamed control throws while the form is being built,
  // before Init runs.
  form_.okControl.resolve(window);
  for (ControlName& c : form_.readOnlyInView) c.resolve(window);
  fw::FileManager* fm = form_.access ? form_.access() : nullptr;
  const storage::FileDecl* d = fm && fm->File ? &fm->File->decl() : nullptr;
  for (auto& [control, name] : form_.historyFields) {
    control.resolve(window);
    historyFields_.emplace_back(control.number(), fieldNumber(window, d, name));
  }
  // The form's first call on this thread clears its history copy.
  if (!form_.history || !d) return;
  HistoryCopy& h = form_.history();
  // Later forms on the same thread keep what earlier OK presses stored.
  if (h.started) return;
  // Sizes the copy to the record and zero-fills it before clearRecord, so no byte is left unset.
  h.record.assign(d->recordSize, 0);
  storage::clearRecord(*d, h.record.data());
  h.started = true;
}

void FormPattern::RegisterItems() {
  HistoryKey = ui::key::kCtrlH;
  fw::FileManager* fm = form_.access ? form_.access() : nullptr;
  if (form_.history && fm) {
    HistoryCopy& h = form_.history();
    AddHistoryFile(fm->Buffer, h.record.data(), h.record.size());
  }
  for (const auto& [control, field] : historyFields_) AddHistoryField(control, field);
  if (fm) AddUpdateFile(fm);
}

std::uint8_t FormPattern::PrepareRecord() {
  Primary = form_.relate ? form_.relate() : nullptr;
  if (Request == request::kView) {
    OkControl = 0;
    return 0;
  }
  OkControl = form_.okControl.number();
  // A failing PrimeUpdate becomes kNotify, which makes Init return before the lists are set up and
  // the window opens.
  if (PrimeUpdate() != 0) return fw::kNotify;
  return 0;
}

void FormPattern::AfterOpen() {
  if (Request != request::kView) return;
  ui::Window& w = win();
  if (!form_.readOnlyInView.empty()) {
    for (const ControlName& c : form_.readOnlyInView) w.setReadOnly(c.number(), true);
    return;
  }
  // With no list given, every Entry control from 1 to last() is made read-only.
  for (int n = 1; n <= w.last(); ++n)
    if (w.control(n).kind == ui::Kind::Entry) w.setReadOnly(n, true);
}

void FormPattern::Ask() {
  switch (Request) {
    case request::kView: ActionMessage = form_.viewTitle; break;
    case request::kInsert: ActionMessage = ansi("Добавить ???"); break;
    case request::kChange: ActionMessage = ansi("Изменить ???"); break;
    case request::kDelete: ActionMessage = ansi("Удалить ???"); break;
    default: ActionMessage.clear(); break;
  }
  // A 45-byte view title keeps its first 39 bytes.
  if (ActionMessage.size() > kActionMessageSize) ActionMessage.resize(kActionMessageSize);
  win().setTitle(ActionMessage);
  WindowPattern::Ask();
}

std::uint8_t FormPattern::Run() {
  std::uint8_t r = WindowPattern::Run();
  // The window's own answer is discarded in view mode.
  return Request == request::kView ? fw::response::kCancelled : r;
}

std::uint8_t FormPattern::TakeEvent() {
  const std::uint8_t r = WindowPattern::TakeEvent();
  const fw::FileManager* fm = form_.access ? form_.access() : nullptr;
  // Only insert and change with a loaded file are tracked; every other case just passes the
  // event's answer on.
  if (!fm || !fm->Buffer || !fm->File || (Request != request::kInsert && Request != request::kChange)) return r;
  const std::size_t size = fm->File->decl().recordSize;
  // The first event is the opening, which shows the record as prepared.
  if (opened_.empty()) {
    // The first tracked event captures the record, so later events compare against what the form
    // opened on.
    opened_.assign(fm->Buffer, fm->Buffer + size);
    return r;
  }
  const bool held = std::memcmp(opened_.data(), fm->Buffer, size) != 0;
  std::lock_guard g(heldMutex);
  // Overwritten on each event, so a form whose record was typed back to its opening state counts
  // as not holding input again.
  heldInput()[win().serial()] = {ui::threadStartedFrom(), held};
  return r;
}

std::uint8_t FormPattern::Kill() {
  {
    std::lock_guard g(heldMutex);
    // Removed before the base Kill, so the closing form no longer counts for inputHeldStartedFrom.
    heldInput().erase(win().serial());
  }
  return WindowPattern::Kill();
}

bool inputHeldStartedFrom(std::uint64_t window) {
  std::lock_guard g(heldMutex);
  for (const auto& [serial, h] : heldInput())
    if (h.from == window && h.held) return true;
  return false;
}

std::uint8_t FormPattern::TakeAccepted() {
  std::uint8_t r = WindowPattern::TakeAccepted();
  // The nonzero check keeps a form without an OK control from matching field 0.
  if (form_.okControl.number() != 0 && field() == form_.okControl.number()) {
    Update();
    if (Request == request::kView) PostClose();
  }
  return r;
}

}  // namespace zelk::app
