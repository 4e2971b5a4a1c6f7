// The progress family: any 64-bit range of work units shown on the host's status-bar meter.
//
// The meter takes at most 65535 positions, so a range is scaled by a whole number of units per
// position. Drawing pumps the host's messages, which keeps the application responsive but costs
// time, so the lock-free meter draws from setProgress at most once per 67 ms. The meter with a
// std::mutex is advanced by worker threads and drawn by the UI thread only: there setProgress
// and addProgress just store, and refresh, start and finish draw.
#pragma once

#include <spdlog/details/null_mutex.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "rhino/rhino_app.h"
#include "rhino/rhino_doc.h"

class ProgressCallback {
 public:
  virtual ~ProgressCallback() = default;
  virtual void start(std::uint64_t minimum, std::uint64_t maximum, const std::wstring& text) = 0;
  virtual void finish() = 0;
  virtual void setProgress(std::uint64_t value) = 0;
  virtual void addProgress(int delta) = 0;
  virtual bool isCancelled() = 0;
  virtual void showPosition(int position) = 0;
  virtual void refresh() = 0;
};

// Clock is a seam for tests; it needs a static now() returning a std::chrono time point.
template <typename Lock, typename Clock = std::chrono::steady_clock>
class ProgressCallbackLargeNumber : public ProgressCallback {
 public:
  static constexpr std::uint64_t kMaxSteps = 65535;
  static constexpr std::int64_t kRefreshIntervalMs = 67;
  // Worker threads advance a locked meter; only the UI thread may draw it.
  static constexpr bool kDrawsOnlyOnRefresh = !std::is_same_v<Lock, spdlog::details::null_mutex>;

  ProgressCallbackLargeNumber() : stopwatch(nowNs()) {}

  void start(std::uint64_t minimumValue, std::uint64_t maximum, const std::wstring& text) override {
    stopwatch = nowNs();
    {
      std::lock_guard guard(lock);
      minimum = minimumValue;
      position = minimumValue;
      remainder = 0;
    }
    step = maximum / kMaxSteps + 1;
    scaledMaximum = maximum / step;
  }

  void finish() override {}

  void setProgress(std::uint64_t value) override {
    if constexpr (kDrawsOnlyOnRefresh) {
      std::lock_guard guard(lock);
      position = value / step;
    } else {
      const std::int64_t elapsedMs = (nowNs() - stopwatch) / 1'000'000;
      if (elapsedMs >= kRefreshIntervalMs || value / step == scaledMaximum) {
        position = value / step;
        stopwatch = nowNs();
        refresh();
      }
    }
  }

  void addProgress(int delta) override {
    bool completedPosition = false;
    {
      std::lock_guard guard(lock);
      // 64-bit sum: a step can exceed what a 32-bit sum holds for very large ranges.
      const std::int64_t sum = static_cast<std::int64_t>(remainder) + delta;
      if (sum < 0 || static_cast<std::uint64_t>(sum) < step) {
        remainder = sum < 0 ? 0 : static_cast<std::uint64_t>(sum);
      } else {
        position += static_cast<std::uint64_t>(sum) / step;
        remainder = static_cast<std::uint64_t>(sum) % step;
        completedPosition = true;
      }
    }
    if constexpr (!kDrawsOnlyOnRefresh) {
      if (completedPosition) refresh();
    }
  }

  bool isCancelled() override { return false; }
  void refresh() override {}

  // Read by tests and by callers that report progress elsewhere.
  std::uint64_t currentPosition() {
    std::lock_guard guard(lock);
    return position;
  }
  std::uint64_t stepSize() const { return step; }
  std::uint64_t scaledMaximumValue() const { return scaledMaximum; }
  std::uint64_t pendingRemainder() {
    std::lock_guard guard(lock);
    return remainder;
  }

 protected:
  static std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  }

  std::int64_t stopwatch;
  Lock lock;
  std::uint64_t minimum = 0;
  std::uint64_t scaledMaximum = 0;
  std::uint64_t position = 0;
  std::uint64_t step = 1;
  std::uint64_t remainder = 0;
  std::uint64_t maxSteps = kMaxSteps;
};

// The meter of one document's status bar. The document is found again by its serial number for
// each drawing: a pump may have closed and deleted it, and then there is no status bar to draw on.
template <typename Lock, typename Clock = std::chrono::steady_clock>
class RhinoProgressCallbackGeneric : public ProgressCallbackLargeNumber<Lock, Clock> {
  using Base = ProgressCallbackLargeNumber<Lock, Clock>;

 public:
  explicit RhinoProgressCallbackGeneric(CRhinoDoc& doc) : documentSerial(doc.RuntimeSerialNumber()) {}

  void start(std::uint64_t minimumValue, std::uint64_t maximum, const std::wstring& text) override {
    Base::start(minimumValue, maximum, text);
    if (CRhinoDoc* document = CRhinoDoc::FromRuntimeSerialNumber(documentSerial))
      document->StatusBarProgressMeterStart(static_cast<int>(minimumValue), static_cast<int>(this->scaledMaximum),
                                            text.c_str(), true, true);
    RhinoApp().PumpMessage();
  }

  void refresh() override {
    int shown = 0;
    {
      std::lock_guard guard(this->lock);
      shown = static_cast<int>(this->position);
    }
    showPosition(shown);
  }

  void showPosition(int shown) override {
    if (CRhinoDoc* document = CRhinoDoc::FromRuntimeSerialNumber(documentSerial))
      document->StatusBarProgressMeterPos(shown, true);
    RhinoApp().PumpMessage();
  }

  void finish() override {
    {
      std::lock_guard guard(this->lock);
      this->position = this->scaledMaximum;
    }
    refresh();
    if (CRhinoDoc* document = CRhinoDoc::FromRuntimeSerialNumber(documentSerial)) document->StatusBarProgressMeterEnd();
    RhinoApp().PumpMessage();
  }

 private:
  unsigned int documentSerial;
};
