#pragma once
// A window's place kept on the screen: a place whose title bar would show on no
// screen (a place stored on a wider screen, or on a monitor no longer there) is moved
// onto one.
#include <QList>
#include <QRect>

namespace zelk::qtui {

// frame: the window with its frame, the title bar its top titleHeight pixels; areas:
// the screens' available areas. When the title bar lies whole on the screens, frame
// as it is; else frame moved into the area that holds most of it (fallback when none
// holds any of it), its width and height cut to that area where they do not fit.
QRect ontoScreen(const QRect& frame, int titleHeight, const QList<QRect>& areas, const QRect& fallback);

}  // namespace zelk::qtui
