/*
 * Builds the import windows' control layouts and drives one import from the window. The
 * constructor keeps the numbers of the controls it reacts to. BeforeFiles checks for a mark left
 * by an unfinished import before any file opens, and AfterOpen then puts that message on the
 * message line and sets up the file dialog when there is a file choice. The start button runs the
 * setup's run inside TakeAccepted, before the base handling, and then the DBI_TAB procedure. The
 * file button stores the chosen name in statement_ and PATHZELK, and the run receives it as its
 * statement.
 */
#include "import/import_window.h"

#include <utility>

#include "app/patterns/controls.h"
#include "app/patterns/procedures.h"
#include "dictionary/globals.h"
#include "dictionary/importmark.h"
#include "dictionary/managers.h"
#include "platform/core/codepage.h"

namespace zelk::import {

using app::Ctl;
using ui::Kind;

// y is the top edge: the message and counter sit 2 below it, and OK and close sit 20 below it.
// statementWindow passes 40, under its file rows.
std::vector<ui::ControlDef> runControls(ImportLocals& locals, int y, bool startHidden) {
  return {
      Ctl(Kind::Button, "?BUTTON4", {8, y, 72, 14})
          .text("Запуск импорта")
          .attrs(startHidden ? std::uint32_t{ui::kHidden} : 0u),
      Ctl(Kind::String, "?MESSAGE", {86, y + 2, 124, 10}).picture("s30").use(ui::use(locals.message)),
      // Wide enough for the whole count a run can reach (32767).
      Ctl(Kind::String, "?NS", {214, y + 2, 30, 10}).picture("n_5b").use(ui::useNumber(locals.count)),
      Ctl(Kind::Button, "?OKBUTTON", {156, y + 20, 44, 14}).text("&OK").attrs(ui::kHidden),
      Ctl(Kind::Button, "?CANCELBUTTON", {208, y + 20, 52, 14}).text("&Закрыть"),
  };
}

ui::WindowDef statementWindow(std::string_view key, std::string_view titleUtf8, ImportLocals& locals) {
  ui::WindowDef d;
  d.key = key;
  d.label = "WINDOW";
  d.title = ansi(titleUtf8);
  d.icon = "QVT5.ICO";
  d.at = {10, 10, 268, 82};
  d.controls = {
      Ctl(Kind::String, "?STRING1", {8, 9, 140, 10}).text("Выбор файла с имортируемой выпиской:"),
      Ctl(Kind::Button, "?LOOKUPFILE", {152, 6, 50, 14}).text("Выбрать"),
      Ctl(Kind::String, "?PATHZELK", {8, 24, 252, 10}).picture("s60").use(ui::use(dict::PATHZELK)),
  };
  // Appended after the file rows with the start button hidden; chooseFile unhides it.
  for (ui::ControlDef& c : runControls(locals, 40, true)) d.controls.push_back(std::move(c));
  return d;
}

std::vector<app::RelateOf> postingFiles() {
  // Each lambda reads its Relate pointer when called, not when the list is built.
  return {[]() -> fw::RelationManager* { return dict::Relate::DBI; },
          []() -> fw::RelationManager* { return dict::Relate::LVO; },
          []() -> fw::RelationManager* { return dict::Relate::PRT; }};
}

ImportWindow::ImportWindow(ui::Window& window, ImportLocals& locals, ImportSetup setup)
    : WindowPattern(window, sparingFiles(setup.window)), locals_(locals), import_(std::move(setup)) {
  // Without a file choice lookup_ stays 0, and TakeAccepted's lookup_ != 0 test keeps it from
  // matching.
  if (import_.fileChoice) lookup_ = control("?LOOKUPFILE");
  start_ = control("?BUTTON4");
  close_ = control("?CANCELBUTTON");
}

void ImportWindow::DefineListBoxStyle() {
  if (!import_.fileChoice) return;
  dict::PATHZELK.clear();
  statement_.clear();
}

// Said before the files open: a file the unfinished run left damaged may not open.
std::uint8_t ImportWindow::BeforeFiles() {
  // Kept in unfinished_ for AfterOpen, which sets the message line after the files open.
  unfinished_ = dict::importUnfinished();
  if (unfinished_) dict::tellImportUnfinished();
  return 0;
}

void ImportWindow::AfterOpen() {
  if (unfinished_) locals_.message = ansi(kMessageUnfinished);
  if (!import_.fileChoice) return;
  FILELOOKUP1.Init();
  FILELOOKUP1.Flags |= fw::SelectFileClass::kClearOnCancel | fw::SelectFileClass::kLongName;
  FILELOOKUP1.SetMask("All Files", "*.txt");
}

std::uint8_t ImportWindow::TakeSelected() {
  // The base handling runs first; the running message is then put in place for the start button.
  const std::uint8_t r = WindowPattern::TakeSelected();
  if (field() == start_) locals_.message = ansi(kMessageRunning);
  return r;
}

std::uint8_t ImportWindow::TakeAccepted() {
  const int c = field();
  // The import runs before the base handling, so its message and count are set by the time the
  // window is reset below.
  if (c == start_) runImport();
  const std::uint8_t r = WindowPattern::TakeAccepted();
  if (lookup_ != 0 && c == lookup_) {
    chooseFile();
  } else if (c == start_) {
    Update();
    // The postings list opens only after the run and its message.
    app::procedure("DBI_TAB")();
    Reset(false);
  } else if (c == close_) {
    Update();
    PostClose();
  }
  return r;
}

// The whole run inside the button's event: the window only redraws meanwhile.
void ImportWindow::runImport() {
  // Each posting sets the counter and redraws, which keeps the count visible during the run.
  const Progress progress = [this](std::int16_t n) {
    locals_.count = n;
    refresh();
  };
  const Accounts accounts{dict::N_SC_P.get(), dict::N_SC_B.get()};
  const ImportResult result = import_.run(statement_, accounts, progress);
  locals_.message = result.message;
  // With no count in the result, the last value the progress callback set stays shown.
  if (result.count) locals_.count = *result.count;
  // A failed run that leaves the mark standing replaces its own message with the unfinished one.
  if (result.outcome == Outcome::Failed && dict::importUnfinished()) locals_.message = ansi(kMessageUnfinished);
  if (import_.showResultAtOnce) refresh();
  // Raised last, after the message and count are already set.
  if (result.failure) raiseFailure(*result.failure);
}

// Once pressed, the start button stays, whatever the dialog answers. The name is
// kept whole, so the run never opens another file whose name is a cut of it; the
// window shows its first 60 characters.
void ImportWindow::chooseFile() {
  Update();
  win().unhide(start_);
  // Whatever Ask returns, blank included, replaces the earlier choice in both statement_ and
  // PATHZELK.
  statement_ = FILELOOKUP1.Ask(win());
  dict::PATHZELK = statement_;
  win().display();
}

void ImportWindow::refresh() {
  // The setup chooses between a direct display and the base's Reset(false).
  if (import_.redrawDirectly) win().display();
  else Reset(false);
}

}  // namespace zelk::import
