// An action that runs once when its guard goes out of scope, on the normal path and when an
// exception passes through. The export passes hang their clean-up (closing the renderer batch,
// finishing the progress meter, timing lines) on guards so that a failed pass still leaves the
// renderer and the host in order.
#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "common/zarvoLog.h"

class ZarvoScopeGuard {
 public:
  explicit ZarvoScopeGuard(std::function<void()> action, bool armed = true)
      : m_action(std::move(action)), m_armed(armed) {}
  ZarvoScopeGuard(const ZarvoScopeGuard&) = delete;
  ZarvoScopeGuard& operator=(const ZarvoScopeGuard&) = delete;

  // A failing action is logged, never thrown: this runs while another exception may be unwinding.
  ~ZarvoScopeGuard() {
    if (!m_armed || !m_action) return;
    m_armed = false;
    try {
      m_action();
    } catch (const std::exception& e) {
      ZLOG_ERROR("exit action failed: {}", e.what());
    } catch (...) {
      ZLOG_ERROR("exit action failed with an exception of unknown type");
    }
  }

  void arm() { m_armed = true; }
  void disarm() { m_armed = false; }
  bool armed() const { return m_armed; }

 private:
  std::function<void()> m_action;
  bool m_armed;
};
