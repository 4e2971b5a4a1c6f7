// The full export of a synthetic document through the renderer stand-in, tracing off.
//
// The document: N objects of which a tenth are block references (spread over ten definitions of
// one sphere each) and the rest sphere meshes of 120 triangles, in 20 materials; at N = 10000
// that is 9000 meshes, 1000 references and about 1.08 million triangles.
//
// Besides the time, each run reports the resident memory the document took to build (docMB) and
// how far the export's peak rose above that (exportPeakMB, from the kernel's high-water mark reset
// just before the export). The second must stay flat as N grows: the export's per-mesh buffers
// are freed mesh by mesh. For the whole program's time and peak, run a single size under
// `/usr/bin/time -v` (scripts/bench-export.sh).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "ZarvoPlugin.h"
#include "ZarvoPluginStandin.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/sdk.h"
#include "standin/trace.h"
#include "sync/zarvoRhExporter.h"
#include "win32/win32.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

using namespace rhino_standin;

constexpr int kSphereSegments = 12;
constexpr int kMaterials = 20;
constexpr int kDefinitions = 10;

// Kilobytes from /proc/self/status ("VmRSS", "VmHWM").
long statusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Lets VmHWM start again from the current resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct SyntheticDocument {
  std::unique_ptr<CRhinoDoc> doc;
  long triangles = 0;
};

SyntheticDocument build(int objects) {
  DocumentBuilder builder;
  builder.setPathName(L"/bench/synthetic.3dm");
  builder.setModelUnits(ON_UnitSystem(ON::LengthUnitSystem::Millimeters));
  std::vector<int> materials;
  for (int m = 0; m < kMaterials; ++m) {
    MaterialSpec spec;
    spec.name = L"M" + std::to_wstring(m);
    spec.diffuse = ON_4fColor(m / 20.0f, 0.5f, 1.0f - m / 20.0f, 1.0f);
    materials.push_back(builder.addMaterial(spec));
  }
  const SphereGeometry sphere{ON_3dPoint(0, 0, 0), 50.0, kSphereSegments};
  // As the export sends them: quads split in two.
  ON_Mesh sphereMesh = meshOf(sphere);
  sphereMesh.ConvertQuadsToTriangles();
  const long sphereTriangles = sphereMesh.TriangleCount();
  long triangles = 0;
  std::vector<int> definitions;
  for (int d = 0; d < kDefinitions; ++d) {
    const int definition = builder.addBlock(L"Block" + std::to_wstring(d));
    ObjectSpec part;
    part.name = L"Part" + std::to_wstring(d);
    part.geometry = sphere;
    part.material = materials[d % kMaterials];
    part.materialSource = ON::material_from_object;
    builder.addObject(part, definition);
    definitions.push_back(definition);
    triangles += sphereTriangles;  // each definition's mesh goes out once
  }
  const int references = objects / 10;
  for (int i = 0; i < objects; ++i) {
    ObjectSpec spec;
    spec.name = L"O" + std::to_wstring(i);
    const double x = (i % 100) * 200.0, y = (i / 100) * 200.0;
    if (i < references) {
      spec.geometry = BlockReferenceGeometry{definitions[i % kDefinitions],
                                             makePlacement(ON_3dVector(x, y, -500.0), 0.0, 0.0, i * 7.0, 1.0)};
    } else {
      spec.geometry = SphereGeometry{ON_3dPoint(x, y, 0.0), 50.0, kSphereSegments};
      spec.material = materials[i % kMaterials];
      spec.materialSource = ON::material_from_object;
      triangles += sphereTriangles;
    }
    builder.addObject(spec);
  }
  return {builder.finish(), triangles};
}

void BM_ExportAll(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  const long rssBefore = statusKb("VmRSS");
  SyntheticDocument document = build(objects);
  const long rssBuilt = statusKb("VmRSS");
  setActiveDoc(document.doc.get());
  long exportPeakKb = 0;
  for (auto _ : state) {
    zarvo::standin::reset();
    const ZarvoSessionHandle session = CreateSession();
    {
      ZarvoRhExporter exporter(nullptr, session, *document.doc);
      exporter.setEnabled(true);
      resetPeak();
      const long rssStart = statusKb("VmRSS");
      exporter.exportAll();
      exportPeakKb = std::max(exportPeakKb, statusKb("VmHWM") - rssStart);
      exporter.setEnabled(false);
    }
    DestroySession(session);
  }
  setActiveDoc(nullptr);
  state.counters["objects"] = objects;
  state.counters["references"] = objects / 10;
  state.counters["triangles"] = static_cast<double>(document.triangles);
  state.counters["docMB"] = (rssBuilt - rssBefore) / 1024.0;
  state.counters["exportPeakMB"] = exportPeakKb / 1024.0;
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(document.triangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportAll)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  standin::trace::setMemorySink(false);
  standin::trace::setEnabled(false);
  standin::trace::setThreadLabel("ui");
  // The busy wait at the end of the export shows a wx dialog, as it does in the host.
  if (!DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr)) return 2;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  return 0;
}
