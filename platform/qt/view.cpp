/*
 * Builds a Qt main window from a ui::Window's definition, with one Ctl per control number from
 * first to last (0 excluded), and redraws it from the model in each pass(): title, each control's
 * geometry, visibility and enabled state, the chosen tabs, the focus, then the window's place. The
 * person's keys, focus changes, activation, closing, moves and resizes reach the model only
 * through act(), which does nothing while applying_ is set, so changes the view makes itself are
 * never reported back. The window is placed once by showFirst and then by passPlace on each pass.
 * The person's moves are gathered by placeTimer_ and reported by reportPlace. detach() clears w_,
 * after which passes, events and reports return early.
 */
#include "platform/qt/view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <optional>

#include "platform/core/picture.h"
#include "platform/qt/backend.h"
#include "platform/qt/icons.h"
#include "platform/qt/keys.h"
#include "platform/qt/onscreen.h"

namespace zelk::qtui {

using ui::Kind;

namespace {

// Dynamic property set by watch() on each watched widget, holding its control number; eventFilter
// reads it back to find the control.
constexpr char kCtlProperty[] = "zelkCtl";
constexpr int kPlaceDelayMs = 80;  // a drag reports where it stops
constexpr int kSettleMs = 300;     // the window manager places a new window meanwhile

// Only focus the person gave counts; the pass moves focus with Qt::OtherFocusReason, so
// eventFilter never reports that back to the model.
bool byPerson(Qt::FocusReason r) {
  return r == Qt::MouseFocusReason || r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
         r == Qt::ShortcutFocusReason;
}

}  // namespace

// The window.

View::View(QtBackend& backend, ui::Window& w, Peer& peer, QWidget* parent)
    : QMainWindow(parent),
      backend_(backend),
      w_(&w),
      peer_(peer),
      units_(mapFont(w.def().font, w.def().fontSize)),
      font_(mapFont(w.def().font, w.def().fontSize)) {
  first_ = w.first();
  last_ = w.last();
  // The applied place and states start as the model's, so passPlace acts only on later changes;
  // showFirst sets them again when it shows the window.
  appliedPlace_ = w.place();
  appliedMax_ = w.maximized();
  appliedMin_ = w.minimized();
  // A window with an owner is of the type the window system keeps above its owner
  // (transient for it: WM_TRANSIENT_FOR under X), with the buttons of a window.
  Qt::WindowFlags flags = (parent ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
  if (w.def().maximizeBox || w.def().kind == ui::WindowKind::AppFrame) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  // Each move or resize restarts the single-shot timer, so a burst of events gives a single
  // reportPlace.
  placeTimer_.setSingleShot(true);
  placeTimer_.setInterval(kPlaceDelayMs);
  connect(&placeTimer_, &QTimer::timeout, this, &View::reportPlace);
  delay_.setSingleShot(true);
  build();
}

View::~View() = default;

// With w_ null, pass, eventFilter, act, reportPlace and the corrected-place callback all return
// early; stopping the timers keeps a queued report from firing.
void View::detach() {
  w_ = nullptr;
  placeTimer_.stop();
  delay_.stop();
}

void View::watch(QWidget* widget, int n) {
  widget->setProperty(kCtlProperty, n);
  widget->installEventFilter(this);
}

void View::build() {
  // While set, act() ignores anything that building the widgets triggers.
  applying_ = true;
  const ui::WindowDef& def = w_->def();
  client_ = new Client(!def.wallpaper.empty(), this);
  client_->setObjectName(QStringLiteral("client"));
  client_->setFont(font_);
  setCentralWidget(client_);
  // ctls_ is indexed by n - first_, and slot 0 is included. For example, first -2 and last 3 give
  // 6 entries, and index 2 (control 0) keeps a null def.
  ctls_.resize(static_cast<std::size_t>(last_ - first_ + 1));
  for (int n = first_; n <= last_; ++n) {
    if (n == 0) continue;
    Ctl& c = at(n);
    c.n = n;
    c.def = &w_->control(n);
    if (inMenu(c.def->kind)) hasMenu_ = true;
  }
  // In declaration order: a frame's menus (-1, -2 ...), then the others.
  for (int n = -1; n >= first_; --n)
    if (inMenu(at(n).def->kind)) buildControl(at(n));
  // Among negative numbers only menu kinds are built; controls 1 to last are built in number
  // order.
  for (int n = 1; n <= last_; ++n) buildControl(at(n));
  // A prompt's mnemonic takes the focus to the next control that can have it.
  for (int n = first_; n <= last_; ++n) {
    if (n == 0 || at(n).def->kind != Kind::Prompt) continue;
    // The buddy is the next control by number that has a focus widget. For example, a prompt at 3
    // followed by 4 without one and 5 with one gets 5's widget.
    for (int m = n + 1; m <= last_; ++m) {
      if (m == 0) continue;
      if (QWidget* f = at(m).focus) {
        at(n).label->setBuddy(f);
        at(n).mnemonic = true;
        break;
      }
    }
  }
  QIcon icon = namedIcon(def.icon);
  // A named icon that yields nothing falls back to the program's icon.
  setWindowIcon(icon.isNull() ? programIcon() : icon);
  applying_ = false;
}

void View::buildControl(Ctl& c) {
  const ui::ControlDef& d = *c.def;
  const Drawing& k = drawing(d.kind);
  // Menu kinds get only their build and the action's name, with no picture, font or tip.
  if (k.where == Where::Menu) {
    if (k.build) k.build(*this, c);
    if (c.action) c.action->setObjectName(qs(d.name));
    return;
  }
  // An empty or unparsable picture leaves width 0 and numeric false; the kind's build reads both.
  std::optional<Picture> pic = d.picture.empty() ? std::nullopt : Picture::parse(d.picture);
  c.pictureWidth = pic ? pic->width() : 0;
  c.numeric = pic && pic->kind() == Picture::Kind::Number;
  if (k.build) k.build(*this, c);
  // A kind that made no widget is done: no name, font, tip or focus watch.
  if (!c.widget) return;
  const ui::WindowDef& def = w_->def();
  c.widget->setObjectName(qs(d.name));
  if (!d.font.empty() || d.fontSize > 0 || d.bold) {
    // A missing face or size is taken from the window's. For example, only fontSize 10 set gives
    // the window's face at size 10.
    QFont f = mapFont(d.font.empty() ? def.font : d.font, d.fontSize > 0 ? d.fontSize : def.fontSize);
    f.setBold(d.bold);
    c.widget->setFont(f);
  }
  if (!d.tip.empty()) c.widget->setToolTip(qs(d.tip));
  if (c.focus) {
    watch(c.focus, c.n);
    // kSkip keeps the control out of Tab order while a click can still focus it.
    if (d.attrs & ui::kSkip) c.focus->setFocusPolicy(Qt::ClickFocus);
  }
}

// Both give null for numbers outside first..last and for 0.
QWidget* View::controlWidget(int ctl) const { return has(ctl) ? at(ctl).widget : nullptr; }
QAction* View::controlAction(int ctl) const { return has(ctl) ? at(ctl).action : nullptr; }

// Visibility and state through the containers.

int View::chosenTab(int sheet) {
  // The model's choice is kept only while it is a visible Tab of this sheet. Otherwise the first
  // visible Tab numbered after the sheet is chosen: for a sheet 4 with tabs 5 and 6 and choice 5
  // hidden, tab 6. If there is none, 0.
  int c = w_->choice(sheet);
  if (has(c) && at(c).def->kind == Kind::Tab && at(c).def->parent == sheet && !w_->hidden(c)) return c;
  for (int m = sheet + 1; m <= last_; ++m)
    if (m != 0 && at(m).def->kind == Kind::Tab && at(m).def->parent == sheet && !w_->hidden(m)) return m;
  return 0;
}

bool View::shown(int n) {
  if (!has(n)) return true;
  // The memo is -1 until known and is reset by each pass, because hidden flags may change between
  // passes.
  signed char& memo = shownMemo_[static_cast<std::size_t>(n - first_)];
  if (memo >= 0) return memo;
  memo = 0;  // a definition whose containers loop shows nothing
  bool v = !w_->hidden(n);
  int p = at(n).def->parent;
  // A parent that is 0, out of range or the control itself ends the walk.
  if (v && has(p) && p != n) {
    // A control on a tab is shown only while that tab is its sheet's chosen one and the tab itself
    // is shown.
    if (at(p).def->kind == Kind::Tab) v = chosenTab(at(p).def->parent) == p && shown(p);
    else v = shown(p);
  }
  memo = v ? 1 : 0;
  return v;
}

bool View::enabled(int n) {
  if (!has(n)) return true;
  signed char& memo = enabledMemo_[static_cast<std::size_t>(n - first_)];
  if (memo >= 0) return memo;
  memo = 0;
  bool v = !w_->disabled(n);
  int p = at(n).def->parent;
  // Unlike shown(), the chosen tab plays no part here: a control on an unchosen tab can still be
  // enabled.
  if (v && has(p) && p != n) v = enabled(p);
  memo = v ? 1 : 0;
  return v;
}

// Passes.

QRect View::pixels(const Ctl& c, const ui::Rect& r) const {
  int x = units_.x(r.x), y = units_.y(r.y);
  // A zero or negative size takes the widget's size hint, so c.widget must exist; passControl
  // checks that first.
  QSize hint = (r.w <= 0 || r.h <= 0) ? c.widget->sizeHint() : QSize();
  int w = r.w > 0 ? units_.x(r.w) : hint.width();
  int h = r.h > 0 ? units_.y(r.h) : hint.height();
  if (c.def->kind == Kind::Line) {
    // A Line without a size is 2 pixels thick. For example, r.w 100 and r.h 0 give units_.x(100)
    // by 2. Every size is at least 1.
    if (r.h <= 0) h = 2;
    if (r.w <= 0) w = 2;
  }
  return {x, y, std::max(1, w), std::max(1, h)};
}

void View::pass() {
  if (!w_) return;
  backend_.countPass();
  lastPass_ = std::chrono::steady_clock::now();
  applying_ = true;
  // Memos are per pass, since the model's hidden and disabled flags may have changed.
  shownMemo_.assign(ctls_.size(), -1);
  enabledMemo_.assign(ctls_.size(), -1);

  QString t = qs(w_->title());
  if (t != title_) {
    title_ = t;
    setWindowTitle(t);
  }
  for (int n = first_; n <= last_; ++n)
    if (n != 0) passControl(at(n));
  // Sheets show their chosen tab once the tabs are up to date.
  for (int n = first_; n <= last_; ++n) {
    if (n == 0 || !at(n).tabs) continue;
    int tab = chosenTab(n);
    // The index is set only when it differs, avoiding needless page switches.
    if (has(tab) && at(tab).tabIndex >= 0 && at(n).tabs->currentIndex() != at(tab).tabIndex)
      at(n).tabs->setCurrentIndex(at(tab).tabIndex);
  }
  int f = w_->focus();
  // Focus moves only when the model's focus changed since the last pass, and only to a shown,
  // enabled control with a focus widget; otherwise the person's focus stays.
  if (f != modelFocus_) {
    modelFocus_ = f;
    if (has(f) && at(f).focus && shown(f) && enabled(f)) at(f).focus->setFocus(Qt::OtherFocusReason);
  }
  // Placing waits until showFirst has shown the window.
  if (shown_) passPlace();
  applying_ = false;
}

void View::passControl(Ctl& c) {
  const Drawing& k = drawing(c.def->kind);
  // Menu and sheet kinds get only their kind's pass, not geometry, visibility or enabled state.
  if (k.where != Where::Client) {
    if (k.pass) k.pass(*this, c);
    return;
  }
  if (!c.widget) return;
  if (k.pass) k.pass(*this, c);
  const int n = c.n;
  QRect r = pixels(c, w_->rect(n));
  // Geometry is set on the first pass and on change only; a list then recounts its visible rows
  // for the new size.
  if (!c.rectApplied || r != c.rect) {
    c.widget->setGeometry(r);
    c.rect = r;
    c.rectApplied = true;
    if (c.list) c.list->reportVisibleRows();
  }
  bool visible = shown(n);
  // isHidden() equal to visible means the widget disagrees with the model, so only then is it
  // toggled.
  if (c.widget->isHidden() == visible) c.widget->setVisible(visible);
  c.widget->setEnabled(enabled(n));
}

// The window's place.

int View::menuHeight() const { return hasMenu_ ? menuBar()->sizeHint().height() : 0; }

QSize View::clientSize() const {
  const ui::WindowDef& def = w_->def();
  ui::Rect p = w_->place();
  // Resizable windows take the model's size when positive, then the definition's size; 0 means
  // neither is set.
  int cw = def.resizable && p.w > 0 ? units_.x(p.w) : def.at.w > 0 ? units_.x(def.at.w) : 0;
  int ch = def.resizable && p.h > 0 ? units_.y(p.h) : def.at.h > 0 ? units_.y(def.at.h) : 0;
  if (cw <= 0 || ch <= 0) {
    QRect all;
    for (const Ctl& c : ctls_)
      if (c.widget && c.rectApplied && c.def && !inMenu(c.def->kind)) all |= c.rect;
    // Falls back to the bounding box of the placed non-menu controls plus a 4-unit margin. For
    // example, a right edge at pixel 299 gives 300 + units_.x(4). Before any pass has placed
    // controls, this gives 480 by 320.
    if (cw <= 0) cw = all.isEmpty() ? 480 : all.right() + 1 + units_.x(4);
    if (ch <= 0) ch = all.isEmpty() ? 320 : all.bottom() + 1 + units_.y(4);
  }
  return {std::max(cw, 80), std::max(ch, 24)};
}

// The menu bar's height is added, so the client area keeps size s.
void View::resizeClient(QSize s) { resize(s.width(), s.height() + menuHeight()); }

ui::Rect View::actualPlace() const {
  // Converts the window's position and the client's size back to the model's units.
  return {units_.duX(pos().x()), units_.duY(pos().y()), units_.duX(client_->width()), units_.duY(client_->height())};
}

void View::showFirst(int cascade, bool modal) {
  applying_ = true;
  const QSize cs = clientSize();
  if (!w_->def().resizable) {
    client_->setFixedSize(cs);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
  }
  resizeClient(cs);
  adjustSize();
  // adjustSize sets the window to its size hint, so a resizable window is given the client size
  // again.
  if (w_->def().resizable) resizeClient(cs);

  const ui::Rect p = w_->place();
  QScreen* scr = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  QRect area = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768);
  QSize outer = size();
  QRect around = parentWidget() ? parentWidget()->frameGeometry() : area;
  QPoint pos = around.center() - QPoint(outer.width() / 2, outer.height() / 2);
  // Ownerless windows cascade 24 pixels per step and wrap after 8. For example, cascade 10 gives 2
  // steps, offset by 48,48.
  if (!parentWidget()) pos += QPoint(24, 24) * (cascade % 8);
  // The max() keeps the clamp's range valid when the window is larger than the area.
  pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - outer.width())));
  pos.setY(std::clamp(pos.y(), area.top(), std::max(area.top(), area.bottom() - outer.height())));
  // Model coordinates override the centring per axis, and only those are kept on screen.
  if (p.x != ui::kDefaultPosition) pos.setX(units_.x(p.x));
  if (p.y != ui::kDefaultPosition) pos.setY(units_.y(p.y));
  move(pos);
  const bool corrected = (p.x != ui::kDefaultPosition || p.y != ui::kDefaultPosition) && keepOnScreen();

  if (parentWidget() && modal) setWindowModality(Qt::WindowModal);
  appliedPlace_ = p;
  appliedMax_ = w_->maximized();
  appliedMin_ = w_->minimized();
  if (appliedMin_) showMinimized();
  else if (appliedMax_) showMaximized();
  else show();
  shown_ = true;
  lastActual_ = actualPlace();
  // Without a window manager the window is settled at once. Otherwise moves within kSettleMs are
  // not reported, and lastActual_ is taken again afterwards so the manager's own placement is not
  // reported as the person's.
  settled_ = !hasWindowManager();
  if (!settled_)
    QTimer::singleShot(kSettleMs, this, [this] {
      settled_ = true;
      lastActual_ = actualPlace();
    });
  applying_ = false;
  // Reported after applying_ is cleared; the report itself is deferred to the event loop.
  if (corrected) reportCorrectedPlace();
}

int View::titleBarHeight() const {
  const int decorated = geometry().top() - frameGeometry().top();
  // Uses the frame's top offset when the window is decorated, else the style's title-bar metric.
  return decorated > 0 ? decorated : style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
}

// A place of the model that would leave the title bar off every screen: the window
// goes onto the screen, cut to it where it does not fit (when it may be resized);
// true when it was moved.
bool View::keepOnScreen() {
  QList<QRect> areas;
  for (QScreen* s : QGuiApplication::screens()) areas.push_back(s->availableGeometry());
  QScreen* own = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  const QRect fallback = own ? own->availableGeometry() : QRect(0, 0, 1024, 768);
  const QRect frame = frameGeometry();
  const QRect to = ontoScreen(frame, titleBarHeight(), areas, fallback);
  if (to == frame) return false;
  // Only a resizable window shrinks. For example, a frame 900 high cut to 700 makes the window 200
  // pixels shorter.
  if (w_->def().resizable && to.size() != frame.size()) resize(size() - (frame.size() - to.size()));
  move(to.topLeft());
  return true;
}

// The model learns where the window went, as from the person's move.
void View::reportCorrectedPlace() {
  QTimer::singleShot(0, this, [this] {
    if (!w_ || isMaximized() || isMinimized()) return;
    const ui::Rect p = actualPlace();
    // Setting both first makes reportPlace see no change when the move's events arrive.
    appliedPlace_ = p;
    lastActual_ = p;
    act([&] { w_->userResize(p, false, false, {}); });
  });
}

void View::passPlace() {
  const ui::Rect p = w_->place();
  const bool mx = w_->maximized(), mn = w_->minimized();
  // The model's place is applied only when it changed, and only while the window is normal in both
  // the model and Qt.
  if (p != appliedPlace_) {
    appliedPlace_ = p;
    if (!mx && !mn && !isMaximized() && !isMinimized()) {
      QPoint at = pos();
      // kDefaultPosition keeps the current coordinate on that axis.
      if (p.x != ui::kDefaultPosition) at.setX(units_.x(p.x));
      if (p.y != ui::kDefaultPosition) at.setY(units_.y(p.y));
      move(at);
      if (w_->def().resizable && p.w > 0 && p.h > 0) resizeClient({units_.x(p.w), units_.y(p.h)});
      if ((p.x != ui::kDefaultPosition || p.y != ui::kDefaultPosition) && keepOnScreen()) reportCorrectedPlace();
    }
  }
  if (mx != appliedMax_ || mn != appliedMin_) {
    appliedMax_ = mx;
    appliedMin_ = mn;
    if (mn) showMinimized();
    else if (mx) showMaximized();
    else showNormal();
  }
  // Tracks what the pass set, so reportPlace does not report it back as the person's.
  if (!isMaximized() && !isMinimized()) lastActual_ = actualPlace();
}

void View::placeChanged() {
  // Ignored before showing and settling, while the view applies changes itself, and after detach.
  if (w_ && shown_ && settled_ && !applying_) placeTimer_.start();
}

void View::reportPlace() {
  if (!w_) return;
  const bool mx = isMaximized(), mn = isMinimized();
  const ui::Rect actual = actualPlace();
  // Maximised, a new size is reported too (the window manager may give it late).
  if (mx == appliedMax_ && mn == appliedMin_ && (mn || actual == (mx ? lastMaxArea_ : lastActual_))) return;
  if (mx) lastMaxArea_ = actual;
  // While maximized or minimized the last normal place is kept; the maximized area goes
  // separately.
  ui::Rect p = appliedPlace_;
  if (!mx && !mn) {
    p = actual;
    lastActual_ = actual;
  }
  appliedPlace_ = p;
  appliedMax_ = mx;
  appliedMin_ = mn;
  act([&] { w_->userResize(p, mx, mn, mx ? actual : ui::Rect{}); });
}

void View::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) placeChanged();
}

void View::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  placeChanged();
}

void View::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  placeChanged();
}

// The person's actions.

bool View::event(QEvent* e) {
  // Activation before showFirst is not reported; after it, the model is told and the backend
  // raises the windows this one owns.
  if (e->type() == QEvent::WindowActivate && shown_) {
    act([&] { w_->userActivate(); });
    backend_.raiseOwned(this);
  }
  return QMainWindow::event(e);
}

void View::closeEvent(QCloseEvent* e) {
  // The procedure decides; the close box only asks.
  e->ignore();
  act([&] { w_->userClose(); });
}

bool View::pressDefault() {
  // Memos are reset because this runs outside a pass.
  shownMemo_.assign(ctls_.size(), -1);
  enabledMemo_.assign(ctls_.size(), -1);
  for (int n = first_; n <= last_; ++n) {
    // Presses the first shown, enabled default button in number order, and returns whether one was
    // pressed.
    if (n == 0 || at(n).def->kind != Kind::Button || !w_->isDefault(n)) continue;
    if (!shown(n) || !enabled(n)) continue;
    act([&] { w_->userAccept(n); });
    return true;
  }
  return false;
}

bool View::handleKey(int n, QKeyEvent* e) {
  const int code = keyCodeOf(e);
  const Kind k = at(n).def->kind;
  // Alerted keys come first, so even Esc and Enter go to the model when alerted; the row is 0
  // outside lists.
  if (code != 0 && w_->alerted(code)) {
    int row = at(n).list ? at(n).list->selectedRow() : 0;
    act([&] { w_->userKey(n, code, row); });
    return true;
  }
  if (code == ui::key::kEsc) {
    act([&] { w_->userClose(); });
    return true;
  }
  if (code == ui::key::kEnter) {
    if (k == Kind::Entry) {
      act([&] { w_->userAccept(n); });
      // An entry's value is accepted before the default button runs; the key is consumed even
      // without a default button.
      pressDefault();
      return true;
    }
    if (k == Kind::Button) {
      act([&] { w_->userAccept(n); });
      return true;
    }
    // Enter elsewhere is consumed only when a default button was pressed.
    return pressDefault();
  }
  return false;
}

bool View::eventFilter(QObject* o, QEvent* e) {
  if (!w_) return false;
  const QVariant v = o->property(kCtlProperty);
  // Only widgets tagged by watch() are handled; every other object's events pass on.
  if (!v.isValid()) return false;
  const int n = v.toInt();
  if (!has(n)) return false;
  switch (e->type()) {
    case QEvent::ShortcutOverride: {
      // An alerted key reaches the control instead of a shortcut.
      int code = keyCodeOf(static_cast<QKeyEvent*>(e));
      // Accepting the override makes Qt deliver the key as a KeyPress to the widget instead of
      // firing a shortcut.
      if (code != 0 && w_->alerted(code)) e->accept();
      return false;
    }
    case QEvent::KeyPress:
      return handleKey(n, static_cast<QKeyEvent*>(e));
    case QEvent::FocusIn:
      if (!applying_ && byPerson(static_cast<QFocusEvent*>(e)->reason())) {
        // Recording the focus keeps the next pass from moving focus back to the model's previous
        // choice.
        modelFocus_ = n;
        act([&] { w_->userFocus(n); });
      }
      return false;
    case QEvent::FocusOut:
      // Leaving an entry by the person's action accepts its value.
      if (!applying_ && at(n).def->kind == Kind::Entry && byPerson(static_cast<QFocusEvent*>(e)->reason()))
        act([&] { w_->userAccept(n); });
      return false;
    default:
      return false;
  }
}

void View::listRowChosen(int ctl, int row) {
  act([&] { w_->userSelectRow(ctl, row); });
}

void View::listScroll(int ctl, ui::Event scroll, int thumb) {
  act([&] { w_->userScroll(ctl, scroll, thumb); });
  if (w_) backend_.requestPass(peer_);  // the thumb goes back to what the model says
}

void View::listKey(int ctl, int code, int row) {
  act([&] { w_->userKey(ctl, code, row); });
}

void View::listVisibleRows(int ctl, int rows) {
  // Called directly, not through act(), so the count reaches the model even during a pass, as from
  // reportVisibleRows in passControl.
  if (w_) w_->setVisibleRows(ctl, rows);
}

}  // namespace zelk::qtui
