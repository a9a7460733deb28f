#pragma once
// The window manager's view of the screen's windows under X (scripts/screenshots runs
// the tests that use it under Xvfb with a window manager): who is transient for whom,
// and the stacking order.
#include <gtest/gtest.h>

#include <QPoint>
#include <QString>
#include <QWidget>
#include <cctype>
#include <cstdio>
#include <string>

namespace zelk::test {

// What an X tool prints (xprop, xdotool); empty when it cannot run.
inline std::string xtool(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// An X window's id as xprop prints it.
inline std::string xid(const QWidget* w) { return QStringLiteral("0x%1").arg(w->winId(), 0, 16).toStdString(); }

// The window manager is told that w is transient for its owner.
inline void expectTransientFor(const QWidget* w, const QWidget* owner) {
  ASSERT_TRUE(w && owner);
  const std::string said = xtool("xprop -id " + xid(w) + " WM_TRANSIENT_FOR");
  EXPECT_NE(said.find("window id # " + xid(owner)), std::string::npos) << said;
}

// The window manager's stacking order, bottom to top.
inline std::string xstacking() { return xtool("xprop -root _NET_CLIENT_LIST_STACKING"); }

// Where the id of w stands in what xprop printed (a whole id, not the start of a longer one).
inline std::size_t xidAt(const std::string& printed, const QWidget* w) {
  const std::string id = xid(w);
  for (std::size_t at = printed.find(id); at != std::string::npos; at = printed.find(id, at + 1))
    if (at + id.size() == printed.size() || !std::isxdigit(static_cast<unsigned char>(printed[at + id.size()])))
      return at;
  return std::string::npos;
}

// w stands above below in the window manager's stacking order.
inline void expectAbove(const QWidget* w, const QWidget* below) {
  ASSERT_TRUE(w && below);
  const std::string stacking = xstacking();
  const std::size_t at = xidAt(stacking, w), belowAt = xidAt(stacking, below);
  ASSERT_NE(at, std::string::npos) << stacking;
  ASSERT_NE(belowAt, std::string::npos) << stacking;
  EXPECT_GT(at, belowAt) << stacking;
}

// A click of the window system's pointer at a point of the screen.
inline void xclick(QPoint at) {
  xtool("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
}

}  // namespace zelk::test
