// The archive export's product run: a depth-2 export (one product per object) of 64 objects of
// about 20k triangles each on one layer, with the renderer stand-in's trace off, on one worker
// and on eight. The products of one layer run in parallel, so eight workers should take about
// an eighth of one worker's time on a machine with eight free cores.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "ZarvoPluginStandin.h"
#include "command/zarvoExportSettings.h"
#include "export/zarvoRhinoExporterTf.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/sdk.h"
#include "standin/trace.h"

namespace {

using namespace rhino_standin;

constexpr int kProducts = 64;
constexpr int kGrid = 100;  // 100 x 100 quads: 20000 triangles once split

// A wavy sheet, so no two normals are alike.
ON_Mesh sheet(double offset) {
  ON_Mesh mesh;
  for (int j = 0; j <= kGrid; ++j)
    for (int i = 0; i <= kGrid; ++i)
      mesh.m_V.Append(ON_3fPoint(static_cast<float>(i), static_cast<float>(j),
                                 static_cast<float>(std::sin(0.1 * i + offset) * std::cos(0.1 * j))));
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      ON_MeshFace face;
      face.vi[0] = j * (kGrid + 1) + i;
      face.vi[1] = face.vi[0] + 1;
      face.vi[2] = face.vi[1] + kGrid + 1;
      face.vi[3] = face.vi[0] + kGrid + 1;
      mesh.m_F.Append(face);
    }
  mesh.ComputeVertexNormals();
  return mesh;
}

struct Document {
  DocumentBuilder builder;
  ZarvoRhinoExportSettings settings;
  long triangles = 0;

  Document() {
    builder.setModelUnits(ON_UnitSystem(ON::LengthUnitSystem::Millimeters));
    LayerSpec layer;
    layer.name = L"Products";
    const int index = builder.addLayer(layer);
    MaterialSpec material;
    material.name = L"Paint";
    const int paint = builder.addMaterial(material);
    for (int p = 0; p < kProducts; ++p) {
      ObjectSpec spec;
      spec.name = L"Product" + std::to_wstring(p);
      spec.layer = index;
      spec.material = paint;
      spec.materialSource = ON::material_from_object;
      spec.geometry = MeshGeometry{sheet(p)};
      builder.addObject(spec);
      triangles += 2L * kGrid * kGrid;
    }
    settings.mode = ExportMode::ByDoc;
    settings.layerDepth = 2;
    settings.mergeIntoLayer = false;
    settings.outputPath = L"/tmp/zarvo-bench/products.zarvoa";
    CRhinoObjectIterator it(builder.document(), 3, 3);
    for (CRhinoObject* object = it.First(); object != nullptr; object = it.Next()) settings.objects.insert(object);
  }
};

void BM_ArchiveProductsDepth2(benchmark::State& state) {
  standin::trace::setEnabled(false);
  static Document document;
  const int workers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    zarvo::standin::reset();
    ZarvoRhinoExporterTf exporter(document.builder.document());
    if (exporter.exportProducts(document.settings, workers) != ZarvoRhinoExporterTf::RunResult::Finished)
      state.SkipWithError("the product run did not finish");
  }
  state.counters["products"] = kProducts;
  state.counters["triangles"] = static_cast<double>(document.triangles);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(document.triangles) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["hwThreads"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_ArchiveProductsDepth2)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The whole export of the same document: products, group index and the archive written.
void BM_ArchiveExportDepth2Whole(benchmark::State& state) {
  standin::trace::setEnabled(false);
  static Document document;
  for (auto _ : state) {
    zarvo::standin::reset();
    ZarvoRhinoExporterTf exporter(document.builder.document());
    if (exporter.exportToZarvoa(document.settings) != ZarvoRhinoExporterTf::RunResult::Finished)
      state.SkipWithError("the archive was not written");
  }
  state.counters["archive_MB"] = static_cast<double>(std::filesystem::file_size("/tmp/zarvo-bench/products.zarvoa")) / 1e6;
}
BENCHMARK(BM_ArchiveExportDepth2Whole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
