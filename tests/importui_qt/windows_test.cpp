// The import menu and the import windows drawn by the screen: the real procedures
// run on the GUI thread while a timer plays the person, the statement chosen in the
// screen's own file dialog. Every text of every window must fit its control. With
// ZELK_SCREENSHOT_DIR set each window is also saved as a PNG.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/globals.h"
#include "platform/framework/ini.h"
#include "import/windows.h"
#include "platform/core/codepage.h"
#include "platform/qt/screen.h"
#include "support/screen_steps.h"
#include "platform/ui/window.h"
#include "tests/import/fixture.h"

namespace zelk::test {
namespace {

constexpr const char* kFileDialog = "";  // a step on the screen's open-file dialog
// The postings list every run opens on its result.
constexpr const char* kPostingsList = "Дополнительная обработка по импорту";
// Closes the postings list that each run opens on its result by accepting its ?CLOSE control, so
// the import window comes back for the next step.
void closeList(ui::Window* w, QWidget*) { w->userAccept(w->number("?CLOSE")); }

// Runs the real import menu on the test screen; each test queues the windows it expects, in order,
// and the action taken in each.
class ImportWindows : public ImportTest {
 protected:
  // The screen is started once before the first test of the suite and stopped after the last, so
  // every test draws on the same screen.
  static void SetUpTestSuite() { TestScreen::start(); }
  static void TearDownTestSuite() { TestScreen::stop(); }
  // Looks up the control's number in the window by name; the name is passed through ansi first.
  static int item(ui::Window& w, const char* name) { return w.number(ansi(name)); }
  // Reads a control's text with only trailing blanks trimmed, then converts it from the code page
  // to UTF-8 so it compares with the literals here; a right-aligned count keeps its leading
  // blanks, e.g. "    2".
  static std::string shown(ui::Window& w, const char* name) {
    return cp::toUtf8(trimRight(w.text(item(w, name))));
  }
};

TEST_F(ImportWindows, TheMenuAndTheStatementWindowShowEveryTextWhole) {
  // Each test sets its own value before the run: 1 here, 2 for the RFK window, 3 for BSS.
  dict::N_KL_A = 1;
  // Two statement rows, a payment of 100.00 and a fee of -7.00, so the finished import reports a
  // count of 2.
  const std::string file =
      write("vypiska.txt", lokoStatement({{"5000.00", "1", "01-03-2024", "100.00", "Оплата", "ООО Альфа", "ООО Мы"},
                                          {"5000.00", "2", "02-03-2024", "-7.00", "Комиссия", "ООО Мы", "Банк"}}));
  std::string count, message, name;
  // Each pair names the window expected next and what the timer does in it; the pairs are played
  // in order while import::S_ME runs.
  playSteps({
      {"Реализация импорта",
       [&](ui::Window* w, QWidget* v) {
         // The menu window must carry a menu bar.
         EXPECT_NE(v->findChild<QMenuBar*>(), nullptr);
         lookAt(v, "import-menu");
         // Accepting ?KL1 opens the Loko-Bank window, the next step.
         w->userAccept(item(*w, "?KL1"));
       }},
      {"Предварительный импорт Локо-Банк",
       [&](ui::Window* w, QWidget* v) {
         lookAt(v, "loko-open");
         // ?LOOKUPFILE opens the file dialog, which the next step drives.
         w->userAccept(item(*w, "?LOOKUPFILE"));
       }},
      {kFileDialog,
       [&](ui::Window*, QWidget* v) {
         auto* d = qobject_cast<QFileDialog*>(v);
         lookAtScreen("file-dialog");
         EXPECT_EQ(d->windowTitle().toStdString(), "Выбор файла");
         EXPECT_EQ(d->nameFilters(), QStringList{QStringLiteral("All Files (*.txt)")});
         // The name typed into the dialog's name line.
         auto* line = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
         ASSERT_NE(line, nullptr);
         // The full path is typed, so the window should show exactly this name; the check after
         // the run compares it with ?PATHZELK.
         line->setText(QString::fromStdString(file));
         static_cast<QDialog*>(d)->accept();  // as the Open button does
       }},
      {"Предварительный импорт Локо-Банк",
       [&](ui::Window* w, QWidget*) {
         // The chosen file name is read before the import runs, while the window still shows it.
         name = shown(*w, "?PATHZELK");

         // ?BUTTON4 starts the import, which ends by opening the postings list.
         w->userAccept(item(*w, "?BUTTON4"));
       }},
      {kPostingsList,
       [&](ui::Window* w, QWidget* v) {
         lookAtScreen("desktop-postings");  // over the import window that opened it
         closeList(w, v);
       }},
      {"Предварительный импорт Локо-Банк",
       [&](ui::Window* w, QWidget* v) {
         // Read once the postings list is closed and the import window has the focus again with
         // its result.
         count = shown(*w, "?NS");
         message = shown(*w, "?MESSAGE");
         lookAt(v, "loko-done");
         lookAtScreen("desktop-import");  // over the menu that opened it
         // Cancelling returns to the menu, which the last step closes.
         w->userAccept(item(*w, "?CANCELBUTTON"));
       }},
      {"Реализация импорта", [&](ui::Window* w, QWidget*) { w->userClose(); }},
  }, import::S_ME);
  EXPECT_EQ(name, file);
  // The count is right-aligned in five places; trimRight only removes trailing blanks, so the
  // leading ones stay.
  EXPECT_EQ(count, "    2");
  EXPECT_EQ(message, "Задание выполнено");
}

// The menu's place stored on a wider screen ("ZELK.INI"): the menu opens on this
// screen with its stored size, and closing it stores where it stood.
TEST_F(ImportWindows, TheMenuStoredOffTheScreenOpensOnIt) {
  // Points the global ini at this test's own ZELK.INI, so the stored place comes from the values
  // written below.
  fw::globalIni().Init(dir / "ZELK.INI", 0, 0);
  // The stored x lies past the point where this screen can show the menu whole, while width,
  // height and y are kept as stored.
  for (const auto& [key, value] : {std::pair{"Maximize", "No"}, {"Minimize", "No"}, {"XPos", "1400"}, {"YPos", "10"},
                                    {"Width", "300"}, {"Height", "80"}})
    fw::globalIni().update("s_me", key, std::string(value));
  QRect frame, area;
  ui::Rect place;
  playSteps({
      {"Реализация импорта",
       [&](ui::Window* w, QWidget* v) {
         // Captured while the menu is open, before closing stores its place.
         frame = v->frameGeometry();
         area = v->screen()->availableGeometry();
         place = w->place();
         lookAtScreen("import-menu-stored-off-the-screen");
         // Closing writes the window's place back to the ini.
         w->userClose();
       }},
  }, import::S_ME);
  // The whole frame, not only its corner, lies in the screen's available area.
  EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " in " << area.width() << "x" << area.height();
  EXPECT_EQ(place.w, 300);
  EXPECT_EQ(place.h, 80);
  EXPECT_EQ(place.y, 10);
  // XPos is rewritten with the x the menu really had, which the next check finds left of the
  // stored 1400.
  EXPECT_EQ(fw::globalIni().fetch("s_me", "XPos"), std::to_string(place.x));
  EXPECT_LT(place.x, 1400);
}

TEST_F(ImportWindows, TheRfkWindowShowsEveryTextWhole) {
  dict::N_KL_A = 2;
  // One payment of 100 dated 1 March 2024; writePayments returns 0 when the file is written.
  ASSERT_EQ(writePayments(dir / "subs_clt.dbf", {{0, day(2024, 3, 1), 0, 100, 0, "1", "ООО Альфа", "Оплата"}}), 0);
  std::string count;
  playSteps({
      {"Реализация импорта", [&](ui::Window* w, QWidget*) { w->userAccept(item(*w, "?KL2")); }},
      {"Предварительный импорт-Клиент-Банк РФК",
       [&](ui::Window* w, QWidget* v) {
         lookAt(v, "rfk-open");
         // Each date is typed and then accepted in its own field, so the range covers all of
         // March.
         w->userType(item(*w, "?D1"), "01/03/2024");
         w->userAccept(item(*w, "?D1"));
         w->userType(item(*w, "?D2"), "31/03/2024");
         w->userAccept(item(*w, "?D2"));
         w->userAccept(item(*w, "?BUTTON4"));
       }},
      {kPostingsList, closeList},
      {"Предварительный импорт-Клиент-Банк РФК",
       [&](ui::Window* w, QWidget* v) {
         count = shown(*w, "?NS");
         lookAt(v, "rfk-done");
         w->userAccept(item(*w, "?CANCELBUTTON"));
       }},
      {"Реализация импорта", [&](ui::Window* w, QWidget*) { w->userClose(); }},
  }, import::S_ME);
  // The one payment written to subs_clt.dbf is counted.
  EXPECT_EQ(count, "    1");
}

TEST_F(ImportWindows, TheBssWindowShowsEveryTextWhole) {
  dict::N_KL_A = 3;
  // The statement lines are joined with CRLF, and the title line is passed through dos.
  const std::string file = write(
      "vypiska.txt", crlfLines({dos("ВЫПИСКА"), bssHeader("01.03.2024", "5000,00"),
                                bssDocument({"01.03.2024", "1", "40702810000000009999", "ООО Альфа", "ООО Мы",
                                             "100,00", "Оплата"})}));
  std::string count;
  playSteps({
      {"Реализация импорта", [&](ui::Window* w, QWidget*) { w->userAccept(item(*w, "?KL3")); }},
      {"Предварительный импорт Клиент-Банка BSS",
       [&](ui::Window* w, QWidget* v) {
         lookAt(v, "bss-open");
         w->userAccept(item(*w, "?LOOKUPFILE"));
       }},
      {kFileDialog,
       [&](ui::Window*, QWidget* v) {
         auto* d = qobject_cast<QFileDialog*>(v);
         // The path goes straight into the dialog's name line, as in the Loko-Bank test.
         d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(file));
         static_cast<QDialog*>(d)->accept();
       }},
      {"Предварительный импорт Клиент-Банка BSS",
       [&](ui::Window* w, QWidget*) { w->userAccept(item(*w, "?BUTTON4")); }},
      {kPostingsList, closeList},
      {"Предварительный импорт Клиент-Банка BSS",
       [&](ui::Window* w, QWidget* v) {
         count = shown(*w, "?NS");
         lookAt(v, "bss-done");
         w->userAccept(item(*w, "?CANCELBUTTON"));
       }},
      {"Реализация импорта", [&](ui::Window* w, QWidget*) { w->userClose(); }},
  }, import::S_ME);
  // The single document in the BSS statement is counted.
  EXPECT_EQ(count, "    1");
}

}  // namespace
}  // namespace zelk::test
