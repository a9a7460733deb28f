/*
 * Keeps a window where its title bar can be reached: a frame whose title strip lies wholly on the
 * screens comes back unchanged, any other is cut and clamped into one area.
 */
#include "platform/qt/onscreen.h"

#include <QRegion>
#include <algorithm>
#include <cstdint>

namespace zelk::qtui {

QRect ontoScreen(const QRect& frame, int titleHeight, const QList<QRect>& areas, const QRect& fallback) {
  const QRect title(frame.topLeft(), QSize(frame.width(), std::clamp(titleHeight, 1, std::max(1, frame.height()))));
  QRegion screens;
  for (const QRect& a : areas) screens += a;
  if ((QRegion(title) - screens).isEmpty()) return frame;
  QRect area = fallback;
  std::int64_t most = 0;
  for (const QRect& a : areas) {
    const QRect shared = a & frame;
    const std::int64_t size = std::int64_t{shared.width()} * shared.height();
    if (!shared.isEmpty() && size > most) {
      most = size;
      area = a;
    }
  }
  QRect to(frame.topLeft(), QSize(std::min(frame.width(), area.width()), std::min(frame.height(), area.height())));
  // Example: area 0 to 1920 wide, frame at left 1800 and 400 wide: to keeps width 400 and its left
  // is clamped to 1520.
  to.moveLeft(std::clamp(frame.left(), area.left(), area.left() + area.width() - to.width()));
  to.moveTop(std::clamp(frame.top(), area.top(), area.top() + area.height() - to.height()));
  return to;
}

}  // namespace zelk::qtui
