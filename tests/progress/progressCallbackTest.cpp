#include "common/progressCallback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rhino/rhino_app.h"
#include "rhino/rhino_doc.h"
#include "rhino/rhino_document_builder.h"

namespace {

// A clock the test moves by hand, so no test depends on how fast it runs.
struct ManualClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ManualClock>;
  static constexpr bool is_steady = true;

  // Starts at one second and is shared by every meter in every test. Nothing resets it, so time
  // only ever moves forward.
  static inline std::int64_t nowNs = 1'000'000'000;
  static time_point now() { return time_point(duration(nowNs)); }
  static void advance(std::chrono::milliseconds ms) { nowNs += std::chrono::nanoseconds(ms).count(); }
};

using NullLock = spdlog::details::null_mutex;
using Meter = RhinoProgressCallbackGeneric<NullLock, ManualClock>;
using LockedMeter = RhinoProgressCallbackGeneric<std::mutex, ManualClock>;
using Kind = rhino_standin::MeterCall::Kind;

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from an empty record: the empty-range test expects exactly three calls.
    rhino_standin::resetAppRecords();
    rhino_standin::DocumentBuilder builder;
    builder.setPathName(L"/models/meter.3dm");
    doc = builder.finish();
  }

  // The positions drawn since the last call.
  std::vector<int> drawn() {
    std::vector<int> positions;
    const auto calls = rhino_standin::meterCalls();
    // Reads from the first call not yet returned; seen then moves to the end, so the next call
    // sees only newer draws.
    for (std::size_t i = seen; i < calls.size(); ++i)
      if (calls[i].kind == Kind::pos) positions.push_back(calls[i].position);
    seen = calls.size();
    return positions;
  }

  std::unique_ptr<CRhinoDoc> doc;
  std::size_t seen = 0;
};

}  // namespace

// Every expected step in the table equals maximum / 65535 + 1, and every scaled maximum equals
// maximum / step. For example, 1'000'000 gives step 16 and scaled maximum 62500, and even
// UINT64_MAX scales to no more than 65535.
TEST_F(ProgressTest, ScalingKeepsTheMeterWithin65535Positions) {
  const struct {
    std::uint64_t maximum;
    std::uint64_t step;
    std::uint64_t scaledMaximum;
  } cases[] = {
      {0, 1, 0},
      {1, 1, 1},
      {65534, 1, 65534},
      {65535, 2, 32767},
      {131070, 3, 43690},
      {1'000'000, 16, 62500},
      {UINT64_MAX, UINT64_MAX / 65535 + 1, UINT64_MAX / (UINT64_MAX / 65535 + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maximum);
    Meter meter(*doc);
    meter.start(0, c.maximum, L"Exporting");
    EXPECT_EQ(meter.stepSize(), c.step);
    EXPECT_EQ(meter.scaledMaximumValue(), c.scaledMaximum);
    EXPECT_LE(meter.scaledMaximumValue(), 65535u);
    const auto calls = rhino_standin::meterCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, Kind::start);
    EXPECT_EQ(calls.back().upper, static_cast<int>(c.scaledMaximum));
    meter.finish();
  }
}

TEST_F(ProgressTest, AnEmptyRangeIsShownAndEndedAtZero) {
  Meter meter(*doc);
  // Read before start, because start itself draws and lets the host repaint.
  const int pumps = rhino_standin::pumpCount();
  meter.start(0, 0, L"Nothing to do");
  meter.finish();
  const auto calls = rhino_standin::meterCalls();
  // Start, one draw at position 0, then end: an empty range is still drawn once.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, Kind::start);
  EXPECT_EQ(calls[0].lower, 0);
  EXPECT_EQ(calls[0].upper, 0);
  EXPECT_EQ(calls[0].label, L"Nothing to do");
  EXPECT_TRUE(calls[0].embedLabel);
  EXPECT_TRUE(calls[0].showPercent);
  EXPECT_EQ(calls[0].docSerialNumber, doc->RuntimeSerialNumber());
  EXPECT_EQ(calls[1].kind, Kind::pos);
  EXPECT_EQ(calls[1].position, 0);
  EXPECT_TRUE(calls[1].absolute);
  EXPECT_EQ(calls[2].kind, Kind::end);
  // Every draw lets the host repaint.
  EXPECT_EQ(rhino_standin::pumpCount() - pumps, 3);
}

TEST_F(ProgressTest, SetProgressDrawsAtMostOncePer67MillisecondsOrAtTheEnd) {
  Meter meter(*doc);
  meter.start(0, 1'000'000, L"Exporting");
  drawn();

  // 100 ms after start is past the 67 ms wait, so 500'000 / 16 = 31250 is drawn.
  ManualClock::advance(std::chrono::milliseconds(100));
  meter.setProgress(500'000);
  EXPECT_EQ(drawn(), std::vector<int>{31250});

  // Within 67 ms of the last draw: nothing, and the value is not kept.
  ManualClock::advance(std::chrono::milliseconds(66));
  meter.setProgress(600'000);
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(meter.currentPosition(), 31250u);

  // Now exactly 67 ms after the draw at 31250, so 700'000 / 16 = 43750 is drawn.
  ManualClock::advance(std::chrono::milliseconds(1));
  meter.setProgress(700'000);
  EXPECT_EQ(drawn(), std::vector<int>{43750});

  // The end is drawn at once.
  meter.setProgress(1'000'000);
  EXPECT_EQ(drawn(), std::vector<int>{62500});
}

TEST_F(ProgressTest, FinishEndsAtTheScaledMaximumAfterAnUndrawnSetProgress) {
  Meter meter(*doc);
  meter.start(0, 1'000'000, L"Exporting");
  // Position 0 is below the throttle's first draw window, so finish must still draw the scaled
  // maximum.
  meter.setProgress(10);  // too soon after start: not drawn
  EXPECT_TRUE(drawn().empty());
  meter.finish();
  EXPECT_EQ(drawn(), std::vector<int>{62500});
  EXPECT_EQ(rhino_standin::meterCalls().back().kind, Kind::end);
  EXPECT_EQ(rhino_standin::meterPosition(), -1);
}

TEST_F(ProgressTest, AddProgressDrawsEachCompletedPositionAndKeepsTheRest) {
  Meter meter(*doc);
  meter.start(0, 1'000'000, L"Exporting");  // 16 units per position
  drawn();
  std::vector<int> drawnAt;
  for (int call = 1; call <= 48; ++call) {
    meter.addProgress(1);
    if (!drawn().empty()) drawnAt.push_back(call);
  }
  EXPECT_EQ(drawnAt, (std::vector<int>{16, 32, 48}));
  EXPECT_EQ(meter.currentPosition(), 3u);

  // 5 units, fewer than the 16 of a position, are held back as the remainder.
  meter.addProgress(5);
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(meter.pendingRemainder(), 5u);
  // Several positions at once, with what is left over kept.
  meter.addProgress(40);  // 45 units: 2 positions and 13 over
  EXPECT_EQ(drawn(), std::vector<int>{5});
  EXPECT_EQ(meter.pendingRemainder(), 13u);
}

TEST_F(ProgressTest, TheLockedMeterOnlyStoresUntilTheUiThreadRefreshes) {
  LockedMeter meter(*doc);
  meter.start(0, 1'000'000, L"Archive");
  drawn();
  ManualClock::advance(std::chrono::milliseconds(500));
  // The locked meter only stores values. Each setProgress replaces the stored one, the maximum
  // included, so the 32 added units and the earlier values are gone by refresh: 320 / 16 = 20.
  meter.setProgress(160);
  for (int i = 0; i < 32; ++i) meter.addProgress(1);
  meter.setProgress(1'000'000);
  EXPECT_TRUE(drawn().empty());
  meter.setProgress(320);
  meter.refresh();
  EXPECT_EQ(drawn(), std::vector<int>{20});
  meter.finish();
  EXPECT_EQ(drawn(), std::vector<int>{62500});
}

TEST_F(ProgressTest, FourThreadsAddingAtOnceLoseNoUnits) {
  LockedMeter meter(*doc);
  meter.start(0, 4000, L"Archive");
  // With step 1 each unit is one position, so 4 × 1000 units must give exactly 4000.
  ASSERT_EQ(meter.stepSize(), 1u);
  drawn();
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&meter] {
      for (int i = 0; i < 1000; ++i) meter.addProgress(1);
    });
  for (auto& worker : workers) worker.join();
  EXPECT_TRUE(drawn().empty());  // workers never draw
  meter.refresh();
  EXPECT_EQ(drawn(), std::vector<int>{4000});
  EXPECT_EQ(meter.currentPosition(), 4000u);
}

TEST_F(ProgressTest, FourThreadsAddingInUnitsSmallerThanAPositionLoseNoUnits) {
  LockedMeter meter(*doc);
  // 4'000'000 / 65535 + 1 = 62. Then 700'000 units give 11290 positions with 20 left over; a
  // single unit lost by a thread would change one of these two values.
  meter.start(0, 4'000'000, L"Archive");  // 62 units per position
  const std::uint64_t step = meter.stepSize();
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&meter] {
      for (int i = 0; i < 25'000; ++i) meter.addProgress(7);
    });
  for (auto& worker : workers) worker.join();
  const std::uint64_t units = 4 * 25'000 * 7;
  EXPECT_EQ(meter.currentPosition(), units / step);
  EXPECT_EQ(meter.pendingRemainder(), units % step);
}
