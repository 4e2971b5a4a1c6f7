// One idle flush after one edit, in synthetic documents of 1k, 10k and 100k objects, tracing off.
//
// The document: N boxes in 20 materials. Each iteration moves one box (outside the timing: the
// host's edit and the watcher's mark) and then runs one idle cycle, which asks the renderer
// stand-in for its status and flushes the change: the moved box's node deleted and sent again,
// the send and the close of the batch. The work is proportional to the changes, so the time per
// flush must not grow with N.
//
// The plug-in logs as it does in the host: the rotating "rhino.log" (in a temporary folder),
// flushed at every info record.
//
// The scene is not first sent as a whole: the renderer stand-in would then hold N nodes, and its
// own bookkeeping is not the plug-in's time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "ZarvoPlugin.h"
#include "ZarvoPluginStandin.h"
#include "common/zarvoLog.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/rhino_document_editor.h"
#include "rhino/sdk.h"
#include "standin/trace.h"
#include "sync/zarvoRhEventWatcher.h"
#include "sync/zarvoRhExporter.h"
#include "win32/win32.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

using namespace rhino_standin;

constexpr int kMaterials = 20;

std::unique_ptr<CRhinoDoc> build(int objects, std::vector<ON_UUID>& ids) {
  DocumentBuilder builder;
  builder.setPathName(L"/bench/synthetic.3dm");
  std::vector<int> materials;
  for (int m = 0; m < kMaterials; ++m) {
    MaterialSpec spec;
    spec.name = L"M" + std::to_wstring(m);
    materials.push_back(builder.addMaterial(spec));
  }
  for (int i = 0; i < objects; ++i) {
    ObjectSpec spec;
    spec.name = L"O" + std::to_wstring(i);
    const double x = (i % 100) * 200.0, y = (i / 100) * 200.0;
    spec.geometry = BoxGeometry{ON_3dPoint(x, y, 0), ON_3dPoint(x + 100, y + 100, 100)};
    spec.material = materials[static_cast<std::size_t>(i % kMaterials)];
    spec.materialSource = ON::material_from_object;
    ids.push_back(builder.addObject(spec).Id());
  }
  return builder.finish();
}

void BM_IdleFlushAfterOneEdit(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  std::vector<ON_UUID> ids;
  std::unique_ptr<CRhinoDoc> doc = build(objects, ids);
  DocumentEditor(*doc).openDocument(L"/bench/synthetic.3dm");
  zarvo::standin::reset();
  const ZarvoSessionHandle session = CreateSession();
  ZarvoRhEventWatcher watcher;
  watcher.Register();
  watcher.Enable(TRUE);
  {
    ZarvoRhExporter exporter(&watcher, session, *doc);
    exporter.setEnabled(true);
    std::size_t next = 0;
    double sign = 1.0;
    for (auto _ : state) {
      state.PauseTiming();
      // Objects spread over the whole document, so the lookups cannot stay near its start.
      DocumentEditor(*doc).moveObject(ids[next], ON_3dVector(sign, 0, 0));
      next = (next + 7919) % ids.size();
      sign = -sign;
      state.ResumeTiming();
      runIdle();
    }
    if (exporter.hasChanges()) state.SkipWithError("a flush left changes behind");
    exporter.setEnabled(false);
  }
  watcher.Enable(FALSE);
  watcher.UnRegister();
  DestroySession(session);
  setActiveDoc(nullptr);
  state.counters["objects"] = objects;
}
BENCHMARK(BM_IdleFlushAfterOneEdit)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  standin::trace::setMemorySink(false);
  standin::trace::setEnabled(false);
  standin::trace::setThreadLabel("ui");
  const std::filesystem::path logFolder =
      std::filesystem::temp_directory_path() / ("zarvo-flush-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(logFolder);
  std::string error;
  if (!zlog::initLogger((logFolder / "rhino.log").string(), &error)) {
    std::fprintf(stderr, "the log cannot be opened: %s\n", error.c_str());
    return 2;
  }
  // The plug-in's MFC application starts wx, as it does in the host: the flush's busy wait needs it.
  if (!DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr)) return 2;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  zlog::shutdownLogger();
  std::error_code ignored;
  std::filesystem::remove_all(logFolder, ignored);
  return 0;
}
