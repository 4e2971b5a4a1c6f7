// The archive export's ZIP writer on a folder shaped like a large export: eight mesh files of
// about 50 MB and four PNG images of about 25 MB, made from seeded data. The folder is made once
// (ZARVO_ZIP_BENCH_DATA names it; a folder under the temporary folder otherwise) and reused, so
// scripts/bench-archive.sh can hand the same folder to 7-Zip in the same run.
//   archiveZipBench --make-data        makes the folder and prints its path
//   archiveZipBench --write OUT.zip    writes it once (for GNU time's peak memory)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "export/zip/zarvoZipWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMeshBytes = 50u << 20;
constexpr std::size_t kImageBytes = 25u << 20;

fs::path dataFolder() {
  const char* named = std::getenv("ZARVO_ZIP_BENCH_DATA");
  return named != nullptr ? fs::path(named) : fs::temp_directory_path() / "zarvo_zip_bench_data";
}

// A triangulated height field the way the renderer's mesh file holds one: per-corner positions,
// normals and texture coordinates as floats, then the batch's indices.
void writeMesh(const fs::path& path, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> bump(-0.002f, 0.002f);
  std::vector<float> corners;
  std::vector<std::uint32_t> indices;
  const float phase = static_cast<float>(seed % 97) * 0.1f;
  std::size_t bytes = 0;
  for (int row = 0; bytes < kMeshBytes; ++row) {
    for (int column = 0; column < 512 && bytes < kMeshBytes; ++column) {
      const float x = static_cast<float>(column) * 0.25f;
      const float y = static_cast<float>(row) * 0.25f;
      const float z = std::round((std::sin(x * 0.05f + phase) * std::cos(y * 0.03f) * 40.0f + bump(random)) * 1000.0f) /
                      1000.0f;
      const float normal[3] = {std::round(-std::cos(x * 0.05f) * 100.0f) / 100.0f, 0.0f, 1.0f};
      const float corner[8] = {x, y, z, normal[0], normal[1], normal[2], x / 128.0f, y / 128.0f};
      corners.insert(corners.end(), corner, corner + 8);
      const auto base = static_cast<std::uint32_t>(row * 512 + column) * 6u;
      for (std::uint32_t i = 0; i < 6; ++i) indices.push_back(base + i);
      bytes += sizeof corner + 6 * sizeof(std::uint32_t);
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(corners.data()), static_cast<std::streamsize>(corners.size() * sizeof(float)));
  out.write(reinterpret_cast<const char*>(indices.data()),
            static_cast<std::streamsize>(indices.size() * sizeof(std::uint32_t)));
}

// Image data is compressed already: noise behind a PNG signature.
void writeImage(const fs::path& path, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint64_t> words(kImageBytes / sizeof(std::uint64_t));
  for (auto& word : words) word = random();
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::memcpy(words.data(), signature, sizeof signature);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 8));
}

fs::path makeData() {
  const fs::path folder = dataFolder();
  if (fs::exists(folder / "done")) return folder;
  fs::remove_all(folder);
  for (unsigned i = 0; i < 8; ++i) {
    const fs::path product = folder / ("product" + std::to_string(i));
    fs::create_directories(product / "textures");
    writeMesh(product / "1.zarvoMesh", 1000 + i);
    std::ofstream(product / "info.json") << "{\"productId\": \"" << i << "\"}";
    if (i < 4) writeImage(product / "textures" / ("image" + std::to_string(i) + ".png"), 2000 + i);
  }
  std::ofstream(folder / "done") << "";
  return folder;
}

// ZARVO_ZIP_LEVEL, ZARVO_ZIP_THREADS and ZARVO_ZIP_BLOCK (bytes) try other settings.
std::uint64_t writeArchive(const fs::path& folder, const fs::path& archive) {
  ZarvoZipWriter writer;
  if (const char* level = std::getenv("ZARVO_ZIP_LEVEL")) writer.setCompressionLevel(std::atoi(level));
  if (const char* threads = std::getenv("ZARVO_ZIP_THREADS")) writer.setThreadsCount(static_cast<unsigned>(std::atoi(threads)));
  if (const char* block = std::getenv("ZARVO_ZIP_BLOCK")) writer.setBlockSize(static_cast<std::size_t>(std::atoll(block)));
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_directory()) writer.addDirectory(entry.path());
  writer.compressTo(archive);
  return fs::file_size(archive);
}

void BM_ZipWriter500MB(benchmark::State& state) {
  const fs::path folder = makeData();
  const fs::path archive = fs::temp_directory_path() / "zarvo_zip_bench.zip";
  std::uint64_t size = 0;
  for (auto _ : state) {
    fs::remove(archive);
    size = writeArchive(folder, archive);
  }
  state.counters["archive_MB"] = static_cast<double>(size) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (8 * kMeshBytes + 4 * kImageBytes));
  fs::remove(archive);
}
BENCHMARK(BM_ZipWriter500MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--make-data") == 0) {
    std::cout << makeData().string() << "\n";
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--write") == 0) {
    const auto start = std::chrono::steady_clock::now();
    fs::remove(argv[2]);
    const std::uint64_t size = writeArchive(makeData(), argv[2]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "zarvo writer: " << seconds << " s, " << size << " bytes\n";
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
