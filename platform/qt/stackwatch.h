#pragma once
// The X window manager's stacking of the screen's windows: a restack it makes is
// told (its _NET_CLIENT_LIST_STACKING changes), and its order can be read. Some
// window managers restack a window's owners and leave a window owned by a modal
// one's window behind them (openbox: a transient of a modal transient); the backend
// puts such a window back above its owner. Off X, or under a window manager that
// keeps no such list, nothing is told and the order is empty.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <vector>

namespace zelk::qtui {

class StackWatch : public QAbstractNativeEventFilter {
 public:
  // restacked runs on the GUI thread from its event loop, once for the restacks
  // told since it last ran.
  explicit StackWatch(std::function<void()> restacked);
  ~StackWatch() override;
  StackWatch(const StackWatch&) = delete;
  StackWatch& operator=(const StackWatch&) = delete;

  // The windows the window manager stacks, bottom to top.
  std::vector<WId> order() const;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  std::function<void()> restacked_;
  QObject context_;  // a restack told and not yet handled dies with the watch
  void* connection_ = nullptr;  // xcb_connection_t, when on X
  std::uint32_t root_ = 0;
  std::uint32_t stacking_ = 0;  // the atom _NET_CLIENT_LIST_STACKING
  bool pending_ = false;
};

}  // namespace zelk::qtui
