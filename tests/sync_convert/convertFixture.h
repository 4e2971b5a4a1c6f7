#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ZarvoPlugin.h"
#include "ZarvoPluginStandin.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/sdk.h"
#include "standin/trace.h"
#include "sync/zarvoRhMaterialExporter.h"

// A document being built, which is the active one, and a renderer session with a
// material exporter on it; the trace starts empty.
class ConvertFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    m_session = CreateSession();
    standin::trace::reset();
    m_exporter = std::make_unique<ZarvoRhMaterialExporter>(m_session);
    rhino_standin::setActiveDoc(&m_builder.document());
  }
  void TearDown() override {
    m_exporter.reset();
    rhino_standin::setActiveDoc(nullptr);
    zarvo::standin::reset();
  }

  rhino_standin::DocumentBuilder& builder() { return m_builder; }

  // The document stays open for more items while the tests read it; it is the active one.
  CRhinoDoc& doc() { return m_builder.document(); }

  // The RDK material of a material-table index.
  const CRhRdkMaterial& material(int index) {
    CRhinoDoc& d = doc();
    const auto* content = RhRdkFindContentInstance(d, d.MaterialTable()[index].RdkMaterialInstanceId());
    const auto* rdk = dynamic_cast<const CRhRdkMaterial*>(content);
    if (rdk == nullptr) throw std::logic_error("no RDK material at that index");
    return *rdk;
  }

  const CRhinoObject& object(const CRhinoObject& built) { return *doc().LookupObject(built.Id()); }

  static std::vector<nlohmann::json> traceLines() {
    std::vector<nlohmann::json> parsed;
    for (const auto& line : standin::trace::takeLines()) parsed.push_back(nlohmann::json::parse(line));
    return parsed;
  }
  static std::vector<nlohmann::json> traceLines(const std::string& fn) {
    std::vector<nlohmann::json> out;
    for (auto& line : traceLines())
      if (line.at("fn") == fn) out.push_back(std::move(line));
    return out;
  }

  ZarvoSessionHandle m_session = nullptr;
  std::unique_ptr<ZarvoRhMaterialExporter> m_exporter;

 private:
  rhino_standin::DocumentBuilder m_builder;
};
