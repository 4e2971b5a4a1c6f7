// A saved document being built and made the active one, with a renderer session whose trace
// starts empty: what view sync, the light sender and the named-view sender need.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "ZarvoPlugin.h"
#include "ZarvoPluginStandin.h"
#include "common/zarvoCommon.h"
#include "rhino/rhino_app.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/sdk.h"
#include "standin/trace.h"
#include "sync/zarvoRhSessionParts.h"

namespace scene_test {

inline constexpr const wchar_t* kDocumentPath = L"/models/studio.3dm";

class SceneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    session = CreateSession();
    builder.setPathName(kDocumentPath);
    rhino_standin::setActiveDoc(&doc());
    standin::trace::takeLines();
    sessionParts().reportUsage = [this](const ZarvoUsageEvent& event) {
      events.push_back(event);
      // Where the event fell among the renderer calls.
      eventAtCall.push_back(static_cast<int>(pendingCalls().size()));
    };
  }
  void TearDown() override {
    sessionParts() = defaultSessionParts();
    rhino_standin::setActiveDoc(nullptr);
    zarvo::standin::reset();
  }

  CRhinoDoc& doc() { return builder.document(); }

  static rhino_standin::ViewSpec view(bool perspective, const ON_3dPoint& location, const ON_3dPoint& target,
                                      double lens = 50.0) {
    rhino_standin::ViewSpec spec;
    spec.viewport = rhino_standin::makeViewport(perspective, location, target, ON_3dVector(0, 0, 1), lens, 800, 600);
    return spec;
  }

  // The renderer calls made since the last take, parsed; kept until taken so that usage events
  // can be placed among them.
  std::vector<nlohmann::json>& pendingCalls() {
    for (const auto& line : standin::trace::takeLines()) {
      auto parsed = nlohmann::json::parse(line);
      if (parsed.value("lib", "") == "ZarvoPlugin") calls.push_back(std::move(parsed));
    }
    return calls;
  }
  std::vector<nlohmann::json> takeCalls() {
    pendingCalls();
    return std::exchange(calls, {});
  }
  static std::vector<std::string> names(const std::vector<nlohmann::json>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.at("fn").get<std::string>());
    return out;
  }
  static std::string idText(const ON_UUID& id) { return common::wideToUtf8(CRhRdkUuid(id).String(36).str()); }

  rhino_standin::DocumentBuilder builder;
  ZarvoSessionHandle session = nullptr;
  std::vector<ZarvoUsageEvent> events;
  std::vector<int> eventAtCall;
  std::vector<nlohmann::json> calls;
};

}  // namespace scene_test
