// A document being built (the active one), a renderer session and a scene exporter on it, with
// the renderer stand-in's trace starting empty.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ZarvoPlugin.h"
#include "ZarvoPluginStandin.h"
#include "common/zarvoCommon.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/rhino_document_editor.h"
#include "rhino/sdk.h"
#include "standin/trace.h"
#include "sync/zarvoRhExporter.h"

class ExportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    m_session = CreateSession();
    standin::trace::reset();
    rhino_standin::setActiveDoc(&doc());
    rhino_standin::resetAppRecords();
    rhino_standin::setCommandLineSink([this](std::string_view text) { commandLine += text; });
  }
  // The exporter goes first, while the sink and active document are still in place. The sink is
  // cleared next because its lambda captures this and must not outlive the fixture.
  void TearDown() override {
    m_exporter.reset();
    rhino_standin::setCommandLineSink(nullptr);
    rhino_standin::setActiveDoc(nullptr);
    zarvo::standin::reset();
  }

  rhino_standin::DocumentBuilder& builder() { return m_builder; }
  CRhinoDoc& doc() { return m_builder.document(); }

  // Built on first use, so a test can fill the document before the exporter exists. The same
  // instance is returned for the rest of the test, so exporting twice runs on one exporter with
  // the fixture's session.
  ZarvoRhExporter& exporter() {
    if (!m_exporter) m_exporter = std::make_unique<ZarvoRhExporter>(nullptr, m_session, doc());
    return *m_exporter;
  }

  // Returns the builder's material index. Left out, the diffuse colour is an opaque mid grey (0.5,
  // 0.5, 0.5, 1).
  int addMaterial(const wchar_t* name, ON_4fColor diffuse = ON_4fColor(0.5f, 0.5f, 0.5f, 1.0f)) {
    rhino_standin::MaterialSpec spec;
    spec.name = name;
    spec.diffuse = diffuse;
    return m_builder.addMaterial(spec);
  }
  // definition goes straight to the builder; tests pass a block index to put the box inside that
  // block.
  const CRhinoObject& addBox(const wchar_t* name, int definition = -1, int material = -1,
                             ON::object_material_source source = ON::material_from_layer) {
    rhino_standin::ObjectSpec spec;
    spec.name = name;
    spec.geometry = rhino_standin::BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)};
    spec.material = material;
    // A material given with the default from-layer source is switched to from-object so it takes
    // effect; any other source is kept. For example, addBox(L"Box", -1, wood) gives from-object,
    // and addBox(L"Seat", chair, -1, ON::material_from_parent) stays from-parent.
    spec.materialSource = material >= 0 && source == ON::material_from_layer ? ON::material_from_object : source;
    return m_builder.addObject(spec, definition);
  }
  const CRhinoObject& addCurve(const wchar_t* name) {
    rhino_standin::ObjectSpec spec;
    spec.name = name;
    spec.geometry = rhino_standin::CurveGeometry{{ON_3dPoint(0, 0, 0), ON_3dPoint(10, 0, 0)}};
    return m_builder.addObject(spec);
  }
  const CRhinoObject& addReference(const wchar_t* name, int definition, const ON_Xform& xform, bool visible = true,
                                   int material = -1) {
    rhino_standin::ObjectSpec spec;
    spec.name = name;
    spec.geometry = rhino_standin::BlockReferenceGeometry{definition, xform};
    spec.visible = visible;
    spec.material = material;
    // The reference takes its material from the object only when a material index is given.
    spec.materialSource = material >= 0 ? ON::material_from_object : ON::material_from_layer;
    return m_builder.addObject(spec);
  }

  // Gives the 36-character text of the id in UTF-8, the form the trace uses for node ids.
  static std::string idText(const ON_UUID& id) { return common::wideToUtf8(CRhRdkUuid(id).String(36).str()); }

  // takeLines drains the trace, so each call returns only the lines written since the previous
  // take. Each line is parsed as JSON.
  static std::vector<nlohmann::json> traceLines() {
    std::vector<nlohmann::json> parsed;
    for (const auto& line : standin::trace::takeLines()) parsed.push_back(nlohmann::json::parse(line));
    return parsed;
  }
  // The scene-building renderer calls in order, each with the node or material key it names:
  // "MaxBeginNode <id>", "MaxDuplicateNode <source>-><id>", "Material <key>", "MaxAddIndexTriangles
  // <key>", "ZarvoSendRaw"... Material properties and status polls are left out.
  static std::vector<std::string> sceneCalls(const std::vector<nlohmann::json>& lines) {
    // Only these renderer calls are kept; any other call, such as a material property or a status
    // poll, is dropped.
    static const std::set<std::string> kept{"MaxBeginNode", "MaxEndNode", "MaxAddTriangles", "MaxAddIndexTriangles",
                                            "MaxDuplicateNode", "MaxDeleteNode", "ZarvoSendRaw", "DisConnect",
                                            "ZarvoAddMaterial"};
    std::vector<std::string> out;
    for (const auto& line : lines) {
      // value() defaults to "", so a line with no "lib" field is skipped like one from another
      // library.
      if (line.value("lib", "") != "ZarvoPlugin") continue;
      const std::string fn = line.at("fn").get<std::string>();
      if (kept.count(fn) == 0) continue;
      // If args is missing it becomes an empty object, so the call falls through to the bare
      // function name.
      const nlohmann::json args = line.value("args", nlohmann::json::object());
      // Checked in this order: a material by its key, a duplicate as source->new, then any call
      // with an id, then one with a key, and otherwise the name alone.
      if (fn == "ZarvoAddMaterial")
        out.push_back("Material " + args.at("key").get<std::string>());
      else if (fn == "MaxDuplicateNode")
        out.push_back(fn + " " + args.at("sourceId").get<std::string>() + "->" + args.at("newId").get<std::string>());
      else if (args.contains("id"))
        out.push_back(fn + " " + args.at("id").get<std::string>());
      else if (args.contains("key"))
        out.push_back(fn + " " + args.at("key").get<std::string>());
      else
        out.push_back(fn);
    }
    return out;
  }
  // Drains the trace, so a second call sees only what happened in between.
  static std::vector<std::string> sceneCalls() { return sceneCalls(traceLines()); }

  // Set by CreateSession in SetUp and handed to every exporter this fixture builds.
  ZarvoSessionHandle m_session = nullptr;
  std::unique_ptr<ZarvoRhExporter> m_exporter;
  // Everything the plug-in wrote to the command line, concatenated, through the sink installed in
  // SetUp.
  std::string commandLine;

 private:
  rhino_standin::DocumentBuilder m_builder;
};
