// Throughput of the mesh sender: host meshes of a million triangles converted and handed to the
// renderer SDK (the stand-in, its trace switched off as far as it allows), next to a plain memcpy
// of the bytes the SDK receives, measured in the same run. The sender should stay within ten
// times the memcpy, and must not allocate per vertex: the allocation count per mesh is reported.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ZarvoPlugin.h"
#include "ZarvoPluginStandin.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/sdk.h"
#include "standin/trace.h"
#include "sync/zarvoRhMaterialExporter.h"
#include "sync/zarvoRhObjectHandler.h"

// Counting replacements of the global allocation functions; GCC cannot see that the pair matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<std::size_t> gAllocations{0};
}

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

// A square grid of 2 × n × n triangles: welded (shared vertices, sent indexed) or with three
// vertices of its own per triangle (sent as a triangle list).
ON_Mesh gridMesh(int n, bool ownCorners) {
  ON_Mesh mesh;
  auto at = [n](int i, int j) { return ON_3dPoint(i * 10.0, j * 10.0, 0.05 * ((i * 7 + j * 3) % 11)); };
  if (!ownCorners) {
    mesh.m_V.Reserve(static_cast<std::size_t>(n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        mesh.SetVertex(mesh.VertexCount(), at(i, j));
        mesh.m_T.Append(ON_2fPoint(static_cast<float>(i) / n, static_cast<float>(j) / n));
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
        mesh.SetTriangle(mesh.FaceCount(), a, b, d);
        mesh.SetTriangle(mesh.FaceCount(), a, d, c);
      }
    return mesh;
  }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const ON_3dPoint corners[6] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)};
      for (int t = 0; t < 2; ++t) {
        const int v = mesh.VertexCount();
        for (int c = 0; c < 3; ++c) {
          mesh.SetVertex(v + c, corners[3 * t + c]);
          mesh.m_T.Append(ON_2fPoint(static_cast<float>(corners[3 * t + c].x), static_cast<float>(corners[3 * t + c].y)));
        }
        mesh.SetTriangle(mesh.FaceCount(), v, v + 1, v + 2);
      }
    }
  return mesh;
}

// The bytes the SDK call receives for the mesh.
std::size_t sentBytes(const ON_Mesh& mesh) {
  const std::size_t v = static_cast<std::size_t>(mesh.VertexCount());
  const std::size_t f = static_cast<std::size_t>(mesh.FaceCount());
  if (v == 3 * f) return 3 * f * (3 + 3 + 2) * sizeof(float);
  return v * (3 + 3 + 2) * sizeof(float) + 3 * f * sizeof(int);
}

// One document with one object, the active document in millimetres; one renderer session with
// a node open and the trace kept out of memory and files.
struct Scene {
  Scene() {
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    standin::trace::closeFileSink();
    standin::trace::setMemorySink(false);
    standin::trace::setEnabled(false);
    rhino_standin::DocumentBuilder builder;
    builder.setModelUnits(ON_UnitSystem::Millimeters);
    rhino_standin::ObjectSpec spec;
    spec.name = L"Grid";
    spec.geometry = rhino_standin::BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)};
    object = &builder.addObject(spec);
    document = builder.finish();
    rhino_standin::setActiveDoc(document.get());
    session = CreateSession();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    MaxBeginNode(session, L"00000000-0000-0000-0000-000000000001", identity, true);
  }
  ~Scene() {
    MaxEndNode(session);
    DestroySession(session);
    rhino_standin::setActiveDoc(nullptr);
    standin::trace::setEnabled(true);
    standin::trace::setMemorySink(true);
  }
  std::unique_ptr<CRhinoDoc> document;
  const CRhinoObject* object = nullptr;
  ZarvoSessionHandle session = nullptr;
};

// Stops at the SDK's door: what the plug-in's own conversion costs.
class ConvertOnlyHandler : public ZarvoRhObjectHandlerMeshSync {
 public:
  using ZarvoRhObjectHandlerMeshSync::ZarvoRhObjectHandlerMeshSync;
  void addTriangles(const ON_Mesh&, const CRhRdkMaterial*, const std::vector<float>& positions,
                    const std::vector<float>& normals, const std::vector<float>& uvs) override {
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(normals.data());
    benchmark::DoNotOptimize(uvs.data());
  }
};

const ON_Xform kPlacement = ON_Xform::TranslationTransformation(1000, -500, 20) *
                            ON_Xform::RotationTransformation(0.3, ON_3dVector::ZAxis, ON_3dPoint::Origin);

void sendMesh(benchmark::State& state, bool ownCorners, bool convertOnly) {
  const int n = static_cast<int>(state.range(0));
  const ON_Mesh source = gridMesh(n, ownCorners);
  Scene scene;
  ZarvoRhMaterialExporter exporter(scene.session);
  if (convertOnly) exporter.setObjectHandler(std::make_unique<ConvertOnlyHandler>(exporter));

  const std::size_t bytes = sentBytes(source);
  std::vector<char> from(bytes, 1), to(bytes, 0);
  double sendSeconds = 0.0, memcpySeconds = 0.0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    ON_Mesh copy = source;  // the caller's copy, which the sender may change
    const std::size_t allocationsBefore = gAllocations.load(std::memory_order_relaxed);
    const auto t0 = Clock::now();
    exporter.exportTransformedMesh(*scene.object, copy, nullptr, kPlacement);
    const auto t1 = Clock::now();
    allocations += gAllocations.load(std::memory_order_relaxed) - allocationsBefore;
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double send = std::chrono::duration<double>(t1 - t0).count();
    sendSeconds += send;
    memcpySeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(send);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["triangles"] = source.FaceCount();
  state.counters["MB_sent"] = static_cast<double>(bytes) / 1e6;
  state.counters["tri_per_s"] = benchmark::Counter(static_cast<double>(source.FaceCount()) * iterations,
                                                    benchmark::Counter::kIsRate);
  state.counters["send_ms"] = 1e3 * sendSeconds / iterations;
  state.counters["memcpy_ms"] = 1e3 * memcpySeconds / iterations;
  state.counters["memcpy_tri_per_s"] = static_cast<double>(source.FaceCount()) * iterations / memcpySeconds;
  state.counters["x_memcpy"] = sendSeconds / memcpySeconds;
  state.counters["allocs_per_mesh"] = static_cast<double>(allocations) / iterations;
}

// The host's vertex normals alone, which the sender must recompute for every mesh: the share of
// the conversion that belongs to the host SDK (stand-in) rather than to the plug-in.
void hostNormalsOnly(benchmark::State& state) {
  const ON_Mesh source = gridMesh(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    state.PauseTiming();
    ON_Mesh copy = source;
    state.ResumeTiming();
    copy.ComputeVertexNormals();
    benchmark::DoNotOptimize(copy.m_N.Array());
  }
  state.counters["tri_per_s"] = benchmark::Counter(static_cast<double>(source.FaceCount()) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

// The SDK stand-in alone, with buffers made beforehand: the share of the time the plug-in does
// not control (its trace still digests every buffer).
void standinOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const ON_Mesh source = gridMesh(n, false);
  Scene scene;
  const std::size_t v = static_cast<std::size_t>(source.VertexCount());
  std::vector<float> positions(3 * v, 1.0f), normals(3 * v, 0.5f), uvs(2 * v, 0.25f);
  std::vector<int> indices;
  for (const ON_MeshFace& f : source.m_F) indices.insert(indices.end(), {f.vi[0], f.vi[1], f.vi[2]});
  for (auto _ : state) {
    MaxAddIndexTriangles(scene.session, L"_0000", static_cast<std::uint32_t>(v), positions.data(), normals.data(),
                         uvs.data(), static_cast<std::uint32_t>(indices.size()), indices.data(), 0);
  }
  state.counters["tri_per_s"] = benchmark::Counter(static_cast<double>(source.FaceCount()) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

constexpr int kMillionTriangles = 708;  // 2 × 708² = 1,002,528 triangles

}  // namespace

BENCHMARK_CAPTURE(sendMesh, welded_indexed, false, false)
    ->Arg(kMillionTriangles)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(sendMesh, own_corners_list, true, false)
    ->Arg(kMillionTriangles)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(sendMesh, welded_convert_only, false, true)
    ->Arg(kMillionTriangles)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(hostNormalsOnly)->Arg(kMillionTriangles)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(standinOnly)->Arg(kMillionTriangles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
