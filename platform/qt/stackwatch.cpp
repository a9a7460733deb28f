/*
 * Reads the X window manager's stacking list off the root window and turns its changes into a
 * deferred callback. The constructor resolves the atom, subscribes to the root's property changes
 * and installs the native filter, which then queues restacked_ at most once until it runs; order()
 * reads the list on demand. Without a connection or the atom, connection_ stays null and nothing
 * is read or told.
 */
#include "platform/qt/stackwatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string_view>

#ifdef ZELK_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace zelk::qtui {

#ifdef ZELK_HAVE_XCB

namespace {

constexpr std::string_view kStackingAtom = "_NET_CLIENT_LIST_STACKING";

xcb_connection_t* x(void* c) { return static_cast<xcb_connection_t*>(c); }

}  // namespace

StackWatch::StackWatch(std::function<void()> restacked) : restacked_(std::move(restacked)) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (!screens.rem) return;
  // With only_if_exists set no atom is created: an unknown name answers XCB_ATOM_NONE.
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(c, 1, static_cast<std::uint16_t>(kStackingAtom.size()), kStackingAtom.data());
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                         &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return;  // no window manager keeps the list
  connection_ = c;
  root_ = screens.data->root;
  stacking_ = atom->atom;
  // The root's property changes reach the application (the platform asks for them
  // too; asking again adds to its mask).
  const xcb_get_window_attributes_cookie_t ac = xcb_get_window_attributes(c, root_);
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attrs(
      xcb_get_window_attributes_reply(c, ac, nullptr), &std::free);
  // Setting XCB_CW_EVENT_MASK replaces the whole mask, so the current one is read and ORed in; a
  // failed read leaves only property change.
  const std::uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

StackWatch::~StackWatch() {
  // The filter was installed only once connection_ was set, so only then is it removed.
  if (connection_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::vector<WId> StackWatch::order() const {
  std::vector<WId> ids;
  if (!connection_) return ids;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(x(connection_), 0, root_, stacking_, XCB_ATOM_WINDOW, 0, 4096);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(x(connection_), cookie, nullptr), &std::free);
  // Anything but 32-bit items, a missing property included, yields an empty order.
  if (!reply || reply->format != 32) return ids;
  const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  const int n = xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_window_t));
  ids.assign(w, w + n);
  return ids;
}

bool StackWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (!connection_ || type != "xcb_generic_event_t") return false;
  const auto* e = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client; masking it lets those count as well.
  if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
  // While a callback is queued, further notices are absorbed, so a burst of restacks runs
  // restacked_ once.
  if (p->window != root_ || p->atom != stacking_ || pending_) return false;
  // After the event that told it: the window manager's other changes come first.
  pending_ = true;
  // Parented to context_, the queued call is dropped if the watch goes first.
  QTimer::singleShot(0, &context_, [this] {
    pending_ = false;
    if (restacked_) restacked_();
  });
  // Always false, so Qt still handles the event itself.
  return false;
}

#else  // no X client library: nothing is told

StackWatch::StackWatch(std::function<void()> restacked) : restacked_(std::move(restacked)) {}
StackWatch::~StackWatch() = default;
std::vector<WId> StackWatch::order() const { return {}; }
bool StackWatch::nativeEventFilter(const QByteArray&, void*, qintptr*) { return false; }

#endif

}  // namespace zelk::qtui
