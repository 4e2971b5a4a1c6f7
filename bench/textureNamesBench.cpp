// The texture images of one product: 8,000 images collected into its "textures" folder, all of one
// file name ("albedo.png", each in a folder of its own, as texture libraries give them) against
// 8,000 distinct names. Every image of one name after the first takes a free name ("albedo-2.png"
// ...); finding it should cost about what a distinct name costs, not grow with the images before.
//   build/bench/textureNamesBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZarvoPluginStandin.h"
#include "common/zarvoCommon.h"
#include "export/zarvoRhinoExporterSub.h"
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

}  // namespace

BENCHMARK_MAIN();
