// Throughput of the mesh sender: host meshes of a million triangles converted and handed to the
// renderer SDK (the stand-in, its trace off), next to a plain memcpy of the bytes the SDK
// receives, measured in the same run. x_memcpy is the plug-in's own share of the send (without
// the host's vertex normals and the SDK call) over that memcpy; fresh_x_memcpy is the same bytes
// copied into buffers just allocated, the least a sender that makes its buffers per mesh pays
// where the allocator hands it fresh pages; sender_fresh_x_memcpy is the same copy into buffers
// from the sender's own allocator, which maps large buffers in huge pages. The sender must not
// allocate per vertex: the allocation count per mesh is reported.
//
// With glibc, buffers above its mapping threshold come back as fresh pages for every mesh. To see
// the conversion without those page faults, let the allocator keep what is freed:
//   GLIBC_TUNABLES=glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=1073741824

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "ZarvoPlugin.h"
#include "ZarvoPluginStandin.h"
#include "common/zarvoHugePageAllocator.h"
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

// The machine is shared: each part is timed in this thread's CPU time (the kernel's page faults
// included), so that time spent waiting for a core counts against none of them.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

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

const ON_Xform kPlacement = ON_Xform::TranslationTransformation(1000, -500, 20) *
                            ON_Xform::RotationTransformation(0.3, ON_3dVector::ZAxis, ON_3dPoint::Origin);

// The SDK call the sender ends with, made again on buffers of the same sizes made beforehand:
// the renderer's share of the send (with the trace off it only checks the buffers).
struct SdkReplay {
  explicit SdkReplay(const ON_Mesh& mesh) {
    const std::size_t v = static_cast<std::size_t>(mesh.VertexCount());
    faces = static_cast<std::size_t>(mesh.FaceCount());
    perCorner = v == 3 * faces;
    positions.assign(3 * v, 1.0f);
    normals.assign(3 * v, 0.5f);
    uvs.assign(2 * v, 0.25f);
    if (!perCorner)
      for (const ON_MeshFace& f : mesh.m_F) indices.insert(indices.end(), {f.vi[0], f.vi[1], f.vi[2]});
  }
  void send(ZarvoSessionHandle session) const {
    if (perCorner) {
      MaxAddTriangles(session, L"_0000", static_cast<std::uint32_t>(faces), positions.data(), normals.data(),
                      uvs.data(), 2);
    } else {
      MaxAddIndexTriangles(session, L"_0000", static_cast<std::uint32_t>(positions.size() / 3), positions.data(),
                           normals.data(), uvs.data(), static_cast<std::uint32_t>(indices.size()), indices.data(), 0);
    }
  }
  // The batch's bytes copied into buffers of its sizes just allocated and freed again: the first
  // touch of fresh pages included, where the allocator hands out fresh pages.
  void copyIntoFreshBuffers() const {
    auto copy = [](const auto& from) {
      using Value = typename std::decay_t<decltype(from)>::value_type;
      const std::unique_ptr<Value[]> fresh(new Value[from.size()]);
      std::memcpy(fresh.get(), from.data(), from.size() * sizeof(Value));
      benchmark::DoNotOptimize(fresh.get());
      benchmark::ClobberMemory();
    };
    copy(positions);
    copy(normals);
    copy(uvs);
    if (!perCorner) copy(indices);
  }
  // The same into buffers made by the sender's allocator (huge pages for large buffers): the
  // least the sender pays for its fresh buffers, the kernel's zeroing of each new page included.
  void copyIntoFreshSenderBuffers() const {
    auto copy = [](const auto& from) {
      using Value = typename std::decay_t<decltype(from)>::value_type;
      common::HugePageAllocator<Value> allocator;
      Value* fresh = allocator.allocate(from.size());
      std::memcpy(fresh, from.data(), from.size() * sizeof(Value));
      benchmark::DoNotOptimize(fresh);
      benchmark::ClobberMemory();
      allocator.deallocate(fresh, from.size());
    };
    copy(positions);
    copy(normals);
    copy(uvs);
    if (!perCorner) copy(indices);
  }
  std::size_t faces = 0;
  bool perCorner = false;
  std::vector<float> positions, normals, uvs;
  std::vector<int> indices;
};

double secondsSince(double& mark) {
  const double now = threadSeconds();
  const double seconds = now - mark;
  mark = now;
  return seconds;
}

// The whole send of one mesh, and beside it in every iteration the parts that are not the
// plug-in's own: the host's vertex normals (which the sender must have recomputed) on an equal
// copy, the SDK call on buffers of the batch's size, and a memcpy of the bytes the SDK receives.
// What remains of the send is the plug-in's own conversion; x_memcpy is that over the memcpy.
void sendMesh(benchmark::State& state, bool ownCorners) {
  const int n = static_cast<int>(state.range(0));
  const ON_Mesh source = gridMesh(n, ownCorners);
  Scene scene;
  ZarvoRhMaterialExporter exporter(scene.session);
  const SdkReplay replay(source);

  const std::size_t bytes = sentBytes(source);
  std::vector<char> from(bytes, 1), to(bytes, 0);
  double sendSeconds = 0.0, normalsSeconds = 0.0, sdkSeconds = 0.0, memcpySeconds = 0.0, freshSeconds = 0.0,
         freshSenderSeconds = 0.0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    // The host's normals on a fresh copy, in the state the sender finds its mesh in: just
    // copied, with the previous copy gone.
    {
      ON_Mesh hostCopy = source;
      double mark = threadSeconds();
      hostCopy.ComputeVertexNormals();
      benchmark::DoNotOptimize(hostCopy.m_N.Array());
      normalsSeconds += secondsSince(mark);
    }
    ON_Mesh copy = source;  // the caller's copy, which the sender may change
    const std::size_t allocationsBefore = gAllocations.load(std::memory_order_relaxed);
    double mark = threadSeconds();
    exporter.exportTransformedMesh(*scene.object, copy, nullptr, kPlacement);
    const double send = secondsSince(mark);
    allocations += gAllocations.load(std::memory_order_relaxed) - allocationsBefore;
    replay.send(scene.session);
    sdkSeconds += secondsSince(mark);
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    memcpySeconds += secondsSince(mark);
    replay.copyIntoFreshBuffers();
    freshSeconds += secondsSince(mark);
    replay.copyIntoFreshSenderBuffers();
    freshSenderSeconds += secondsSince(mark);
    sendSeconds += send;
    state.SetIterationTime(send);
  }
  const double iterations = static_cast<double>(state.iterations());
  const double ownSeconds = sendSeconds - normalsSeconds - sdkSeconds;
  state.counters["triangles"] = source.FaceCount();
  state.counters["MB_sent"] = static_cast<double>(bytes) / 1e6;
  state.counters["tri_per_s"] = benchmark::Counter(static_cast<double>(source.FaceCount()) * iterations,
                                                    benchmark::Counter::kIsRate);
  state.counters["send_ms"] = 1e3 * sendSeconds / iterations;
  state.counters["host_normals_ms"] = 1e3 * normalsSeconds / iterations;
  state.counters["sdk_ms"] = 1e3 * sdkSeconds / iterations;
  state.counters["own_ms"] = 1e3 * ownSeconds / iterations;
  state.counters["memcpy_ms"] = 1e3 * memcpySeconds / iterations;
  state.counters["fresh_memcpy_ms"] = 1e3 * freshSeconds / iterations;
  state.counters["x_memcpy"] = ownSeconds / memcpySeconds;
  state.counters["fresh_x_memcpy"] = freshSeconds / memcpySeconds;
  state.counters["sender_fresh_memcpy_ms"] = 1e3 * freshSenderSeconds / iterations;
  state.counters["sender_fresh_x_memcpy"] = freshSenderSeconds / memcpySeconds;
  state.counters["send_x_memcpy"] = sendSeconds / memcpySeconds;
  state.counters["allocs_per_mesh"] = static_cast<double>(allocations) / iterations;
}

constexpr int kMillionTriangles = 708;  // 2 × 708² = 1,002,528 triangles

}  // namespace

BENCHMARK_CAPTURE(sendMesh, welded_indexed, false)
    ->Arg(kMillionTriangles)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(sendMesh, own_corners_list, true)
    ->Arg(kMillionTriangles)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
