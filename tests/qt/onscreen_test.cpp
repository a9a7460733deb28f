// A window's place kept on the screen: a place whose title bar would show on no
// screen is moved onto one, its size kept where it fits.
#include <QMainWindow>
#include <QScreen>
#include <ostream>

#include "demo_windows.h"
#include "platform/qt/onscreen.h"
#include "qt_support.h"

// Readable failures.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace zelk::test {
namespace {

constexpr int kTitle = 24;

TEST(QtOnScreen, APlaceWhoseTitleBarShowsOnNoScreenIsMovedOntoOne) {
  const QRect laptop(0, 0, 1366, 768);
  const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024);
  struct Case {
    const char* what;
    QList<QRect> areas;
    QRect frame, expected;
  } cases[] = {
      {"on the screen", {laptop}, {100, 50, 400, 300}, {100, 50, 400, 300}},
      {"off the bottom but its title bar", {laptop}, {100, 600, 400, 300}, {100, 600, 400, 300}},
      {"44 pixels left at the right edge", {laptop}, {1322, 100, 400, 300}, {966, 100, 400, 300}},
      {"on a second monitor no longer there", {laptop}, {2100, 100, 400, 300}, {966, 100, 400, 300}},
      {"title bar above the screen", {laptop}, {100, -10, 400, 300}, {100, 0, 400, 300}},
      {"title bar below the screen", {laptop}, {100, 760, 400, 300}, {100, 468, 400, 300}},
      {"off the left edge", {laptop}, {-50, 100, 400, 300}, {0, 100, 400, 300}},
      {"wider and higher than the screen", {laptop}, {-100, -100, 1600, 900}, {0, 0, 1366, 768}},
      {"title bar across two monitors", {left, right}, {1700, 100, 400, 300}, {1700, 100, 400, 300}},
      {"off the top of the right monitor", {left, right}, {2000, -40, 400, 300}, {2000, 0, 400, 300}},
      {"title bar across two monitors, below the right one", {left, right}, {1700, 1040, 400, 300},
       {1520, 780, 400, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qtui::ontoScreen(c.frame, kTitle, c.areas, c.areas.front()), c.expected);
  }
}

// A place the model gives off the screen: the window goes onto it and the model
// learns where, as from the person's move.
TEST(QtOnScreen, AWindowPlacedOffTheScreenComesOntoItAndTheModelLearnsWhere) {
  QScreen* s = QGuiApplication::primaryScreen();
  ASSERT_NE(s, nullptr);
  const QRect area = s->availableGeometry();
  qtui::Units du(qtui::mapFont("MS Sans Serif", 8));
  ui::Window w(listWindow("Список"));
  w.open();
  auto* top = qobject_cast<QMainWindow*>(screen().widgetOf(w));
  ASSERT_NE(top, nullptr);
  const QSize size = top->size();
  while (w.hasEvents()) w.wait();

  ui::Rect p = w.place();
  p.x = du.duX(area.right()) + 10;  // past the right edge
  p.y = 20;
  w.setPlace(p);
  EXPECT_EQ(nextEvent(w, ui::Event::Sized).event, ui::Event::Sized);
  EXPECT_TRUE(area.contains(top->frameGeometry())) << top->frameGeometry().x();
  EXPECT_EQ(top->size(), size);
  EXPECT_EQ(top->pos().y(), du.y(20));
  EXPECT_LT(w.place().x, p.x);
  EXPECT_EQ(du.x(w.place().x), top->pos().x());
  w.close();
}

}  // namespace
}  // namespace zelk::test
