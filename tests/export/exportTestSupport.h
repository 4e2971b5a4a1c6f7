// A document built for an archive export, the options record for it, and the renderer stand-in's
// trace read back per renderer session (one session per product).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ZarvoPluginStandin.h"
#include "command/zarvoExportSettings.h"
#include "common/zarvoCommon.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/rhino_document_editor.h"
#include "rhino/sdk.h"
#include "standin/trace.h"

namespace export_test {

inline std::string idText(const ON_UUID& id) { return common::wideToUtf8(CRhRdkUuid(id).String(36).str()); }

struct TraceLine {
  long long seq = 0;
  std::string fn;
  long long session = 0;
  nlohmann::json args;
};

inline std::vector<TraceLine> takeTrace() {
  std::vector<TraceLine> lines;
  for (const std::string& text : standin::trace::takeLines()) {
    const nlohmann::json line = nlohmann::json::parse(text);
    if (line.value("lib", "") != "ZarvoPlugin") continue;
    lines.push_back({line.at("seq").get<long long>(), line.at("fn").get<std::string>(), line.value("h", 0LL),
                     line.value("args", nlohmann::json::object())});
  }
  return lines;
}

// What one renderer session saw, in order.
struct SessionRecord {
  std::vector<std::string> calls;      // function names
  std::vector<std::string> nodeIds;    // MaxBeginNode ids, in order
  long long exportStart = -1;          // seq of ExportStart
  long long exportEnd = -1;            // seq of ExportEnd
};

inline std::map<long long, SessionRecord> bySession(const std::vector<TraceLine>& lines) {
  std::map<long long, SessionRecord> sessions;
  for (const TraceLine& line : lines) {
    if (line.session <= 0 && line.fn != "CreateSession") continue;
    SessionRecord& record = sessions[line.session];
    record.calls.push_back(line.fn);
    if (line.fn == "MaxBeginNode") record.nodeIds.push_back(line.args.at("id").get<std::string>());
    if (line.fn == "ExportStart") record.exportStart = line.seq;
    if (line.fn == "ExportEnd") record.exportEnd = line.seq;
  }
  sessions.erase(0);
  return sessions;
}

class ExportDocument {
 public:
  ExportDocument() { standin::trace::setThreadLabel("ui"); }

  rhino_standin::DocumentBuilder& builder() { return m_builder; }
  CRhinoDoc& doc() { return m_builder.document(); }

  int layer(const std::wstring& name, int parent = -1, bool visible = true) {
    rhino_standin::LayerSpec spec;
    spec.name = name;
    spec.parent = parent;
    spec.visible = visible;
    return m_builder.addLayer(spec);
  }
  CRhinoObject& box(const std::wstring& name, int layer, double size = 1.0) {
    rhino_standin::ObjectSpec spec;
    spec.name = name;
    spec.layer = layer;
    spec.geometry = rhino_standin::BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(size, size, size)};
    return m_builder.addObject(spec);
  }
  CRhinoObject& add(rhino_standin::ObjectSpec spec) { return m_builder.addObject(spec); }

  // Every object the dialog's "Export All" would collect.
  ZarvoRhinoExportSettings settings(int layerDepth, bool merge, ExportMode mode = ExportMode::ByDoc) {
    ZarvoRhinoExportSettings settings;
    settings.mode = mode;
    settings.layerDepth = layerDepth;
    settings.mergeIntoLayer = merge;
    settings.outputPath = L"/tmp/zarvo-export-test/model.zarvoa";
    CRhinoObjectIterator it(doc(), 3, 3);
    for (CRhinoObject* object = it.First(); object != nullptr; object = it.Next()) settings.objects.insert(object);
    return settings;
  }

 private:
  rhino_standin::DocumentBuilder m_builder;
};

// Every entry of the archive with its bytes (as Latin-1 text), as Python's ZIP reader reads them
// after checking every entry's CRC; empty when it cannot read the archive.
inline std::map<std::string, std::string> readArchive(const std::filesystem::path& archive) {
  const std::string command =
      "python3 -c \"import sys, zipfile, json; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; "
      "print(json.dumps({n: z.read(n).decode('latin-1') for n in z.namelist()}))\" '" +
      archive.string() + "' 2>/dev/null";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
  }
  std::map<std::string, std::string> entries;
  if (text.empty()) return entries;
  const nlohmann::json parsed = nlohmann::json::parse(text);
  for (auto entry = parsed.begin(); entry != parsed.end(); ++entry) entries[entry.key()] = entry.value().get<std::string>();
  return entries;
}

}  // namespace export_test
