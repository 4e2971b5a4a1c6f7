// The texture images of one product: 8,000 images collected into its "textures" folder, all of one
// file name ("albedo.png", each in a folder of its own, as texture libraries give them) against
// 8,000 distinct names. Every image of one name after the first takes a free name ("albedo-2.png"
// ...); finding it should cost about what a distinct name costs, not grow with the images before.
// Once by the material handler alone, once as a whole export of 8,000 boxes, each with a material
// of its own image, merged into one product.
//   build/bench/textureNamesBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZarvoPluginStandin.h"
#include "command/zarvoExportSettings.h"
#include "common/zarvoCommon.h"
#include "export/zarvoRhinoExporterSub.h"
#include "export/zarvoRhinoExporterTf.h"
#include "export/zarvoRhinoMtlHandler.h"
#include "rhino/rhino_document_builder.h"
#include "standin/trace.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImages = 8000;

fs::path benchFolder() { return fs::temp_directory_path() / ("zarvo-texture-names-" + std::to_string(::getpid())); }

// The images, made once per program: small files, so the copies cost little next to the naming.
std::vector<std::wstring> makeImages(bool sameName) {
  const fs::path root = benchFolder() / (sameName ? "same" : "distinct");
  std::vector<std::wstring> images;
  images.reserve(kImages);
  for (int i = 0; i < kImages; ++i) {
    const fs::path image = sameName ? root / std::to_string(i) / "albedo.png"
                                    : root / "maps" / ("albedo" + std::to_string(i) + ".png");
    fs::create_directories(image.parent_path());
    std::ofstream(image, std::ios::binary) << "image " << i;
    images.push_back(common::utf8ToWide(image.string()));
  }
  return images;
}

void BM_CollectTextureImages(benchmark::State& state) {
  standin::trace::setEnabled(false);
  const bool sameName = state.range(0) != 0;
  static rhino_standin::DocumentBuilder document;
  const std::vector<std::wstring> images = makeImages(sameName);
  const fs::path product = benchFolder() / "product";
  std::size_t renamed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zarvo::standin::reset();
    fs::remove_all(product);
    state.ResumeTiming();
    ZarvoRhinoExporterTf::ZarvoRhinoExporterSub exporter(document.document(), common::utf8ToWide(product.string()));
    auto& handler = dynamic_cast<ZarvoRhinoMtlHandlerCollectTexture&>(*exporter.materialHandler);
    renamed = 0;
    for (const std::wstring& image : images)
      if (handler.collectTextureImage(image) != image) ++renamed;
  }
  if (renamed != (sameName ? kImages - 1 : 0)) state.SkipWithError("unexpected names");
  state.counters["images"] = kImages;
  state.counters["images/s"] = benchmark::Counter(static_cast<double>(kImages) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
  fs::remove_all(benchFolder());
}
BENCHMARK(BM_CollectTextureImages)
    ->ArgName("sameName")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_ExportTextureImages(benchmark::State& state) {
  standin::trace::setEnabled(false);
  const bool sameName = state.range(0) != 0;
  rhino_standin::DocumentBuilder document;
  rhino_standin::LayerSpec layerSpec;
  layerSpec.name = L"Products";
  const int layer = document.addLayer(layerSpec);
  const std::vector<std::wstring> images = makeImages(sameName);
  for (int i = 0; i < kImages; ++i) {
    rhino_standin::MaterialSpec material;
    material.name = L"M" + std::to_wstring(i);
    rhino_standin::TextureSpec texture;
    texture.file = images[static_cast<std::size_t>(i)];
    material.textures.push_back(texture);
    rhino_standin::ObjectSpec object;
    object.name = L"Box" + std::to_wstring(i);
    object.layer = layer;
    object.material = document.addMaterial(material);
    object.materialSource = ON::material_from_object;
    document.addObject(object);
  }
  ZarvoRhinoExportSettings settings;
  settings.mode = ExportMode::ByDoc;
  settings.layerDepth = 0;
  settings.mergeIntoLayer = true;
  settings.outputPath = common::utf8ToWide((benchFolder() / "textures.zarvoa").string());
  for (auto _ : state) {
    zarvo::standin::reset();
    ZarvoRhinoExporterTf exporter(document.document());
    if (exporter.exportToZarvoa(settings) != ZarvoRhinoExporterTf::RunResult::Finished)
      state.SkipWithError("the archive was not written");
  }
  state.counters["images"] = kImages;
  fs::remove_all(benchFolder());
}
BENCHMARK(BM_ExportTextureImages)
    ->ArgName("sameName")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
