#include "export/zip/zarvoZipWriter.h"

#include <libdeflate.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDictionarySize = 32768;
// Entries at or above this size carry zip64 fields from their local header on; the margin covers
// a deflate stream that grows a little over its input.
constexpr std::uint64_t kZip64Size = 0xFFFFFFFFull - (std::uint64_t{64} << 20);
constexpr std::uint16_t kUtf8NamesFlag = 0x800;
// Made by a Unix system, version 3.0 of the format: the external attributes carry the mode.
constexpr uLong kVersionMadeBy = (3u << 8) | 30u;

std::string utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string joinName(const std::string& folder, const std::string& name) {
  // Readers take a backslash in an entry name for a folder separator: such a file would unpack
  // somewhere else under another name.
  if (name.find('\\') != std::string::npos)
    throw ZarvoZipError("A file name with a backslash cannot go into the archive: " + name);
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

zip_fileinfo fileInfoFor(const fs::path& path, bool folder) {
  zip_fileinfo info{};
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  std::time_t seconds = std::time(nullptr);
  if (!error)
    seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
  std::tm local{};
  localtime_r(&seconds, &local);
  // The format's dates start in 1980.
  if (local.tm_year < 80) local = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  info.external_fa = folder ? ((040755ul << 16) | 0x10ul) : (0100644ul << 16);
  return info;
}

enum class Method { Folder, Stored, Whole, Blocks };

// oneTBB's pipeline hands a chunk from stage to stage through its own atomics, which
// ThreadSanitizer cannot see (the library is not built with it); under the sanitizer every stage
// body starts and ends on one shared atomic so that the hand-over shows.
// (One atomic for the process, made before any thread: its own first use needs no hand-over.)
#if defined(__SANITIZE_THREAD__)
std::atomic<unsigned> gStageOrder{0};
struct StageOrder {
  StageOrder() { gStageOrder.fetch_add(1, std::memory_order_acq_rel); }
  ~StageOrder() { gStageOrder.fetch_add(1, std::memory_order_acq_rel); }
};
#else
struct StageOrder {};
#endif

template <typename Action>
struct ZarvoScopeExit {
  Action action;
  ~ZarvoScopeExit() { action(); }
};
template <typename Action>
ZarvoScopeExit(Action) -> ZarvoScopeExit<Action>;

// One piece of work on its way through the pipeline: a whole small entry, one block of a large
// or stored one, or a folder entry.
struct Chunk {
  std::size_t item = 0;
  Method method = Method::Stored;
  bool first = false;
  bool last = false;
  std::vector<unsigned char> dictionary;  // the 32 KiB before this block
  std::vector<unsigned char> input;
  std::vector<unsigned char> output;
  std::uint32_t crc = 0;
  std::uint64_t inputSize = 0;
  bool storedWhole = false;  // a whole entry that deflate did not make smaller
};

struct Compressors {
  libdeflate_compressor* whole = nullptr;
  std::vector<unsigned char> scratch;
  explicit Compressors(int level) : whole(libdeflate_alloc_compressor(level)) {}
  ~Compressors() { libdeflate_free_compressor(whole); }
  Compressors(const Compressors&) = delete;
  Compressors& operator=(const Compressors&) = delete;
};

void deflateBlock(Chunk& chunk, int level) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw ZarvoZipError("Cannot start the deflate stream");
  struct End {
    z_stream* s;
    ~End() { deflateEnd(s); }
  } end{&stream};
  if (!chunk.dictionary.empty() &&
      deflateSetDictionary(&stream, chunk.dictionary.data(), static_cast<uInt>(chunk.dictionary.size())) != Z_OK)
    throw ZarvoZipError("Cannot set the deflate dictionary");
  // Room for the sync flush's empty block and the end of the stream besides the bound.
  chunk.output.resize(deflateBound(&stream, static_cast<uLong>(chunk.input.size())) + 64);
  stream.next_in = chunk.input.data();
  stream.avail_in = static_cast<uInt>(chunk.input.size());
  stream.next_out = chunk.output.data();
  stream.avail_out = static_cast<uInt>(chunk.output.size());
  const int flush = chunk.last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    const int status = deflate(&stream, flush);
    if (status == Z_STREAM_ERROR) throw ZarvoZipError("Deflate failed");
    if (stream.avail_in == 0 && (flush == Z_SYNC_FLUSH ? stream.avail_out != 0 : status == Z_STREAM_END)) break;
    const std::size_t used = chunk.output.size() - stream.avail_out;
    chunk.output.resize(chunk.output.size() * 2);
    stream.next_out = chunk.output.data() + used;
    stream.avail_out = static_cast<uInt>(chunk.output.size() - used);
  }
  chunk.output.resize(chunk.output.size() - stream.avail_out);
}

// A block compressed on its own by libdeflate, made joinable: libdeflate always ends with a final
// block, so unless this is the entry's last block, the final flag of its last block is cleared
// and an empty stored block brings the stream to a byte boundary, as a sync flush would. zlib's
// inflate, stopping at every block boundary, tells where that last block starts and ends.
void deflateIndependentBlock(Chunk& chunk, libdeflate_compressor* compressor, std::vector<unsigned char>& scratch) {
  chunk.output.resize(libdeflate_deflate_compress_bound(compressor, chunk.input.size()) + 8);
  const std::size_t size = libdeflate_deflate_compress(compressor, chunk.input.data(), chunk.input.size(),
                                                       chunk.output.data(), chunk.output.size());
  if (size == 0) throw ZarvoZipError("Deflate failed");
  chunk.output.resize(size);
  if (chunk.last) return;

  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw ZarvoZipError("Cannot start the inflate stream");
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};
  scratch.resize(chunk.input.size() + 1);
  stream.next_in = chunk.output.data();
  stream.avail_in = static_cast<uInt>(chunk.output.size());
  stream.next_out = scratch.data();
  stream.avail_out = static_cast<uInt>(scratch.size());
  std::uint64_t lastStart = 0;  // bit position of the header of the block being read
  std::uint64_t endBit = 0;
  for (;;) {
    const int status = inflate(&stream, Z_BLOCK);
    if (status != Z_OK) throw ZarvoZipError("Cannot read back a compressed block");
    // At each block boundary: 128; 64 once the block just read was the final one.
    const std::uint64_t bit = static_cast<std::uint64_t>(stream.total_in) * 8 - (stream.data_type & 7);
    if ((stream.data_type & 128) == 0) continue;
    if (stream.data_type & 64) {
      endBit = bit;
      break;
    }
    lastStart = bit;
  }
  chunk.output[lastStart / 8] &= static_cast<unsigned char>(~(1u << (lastStart % 8)));
  // An empty stored block: three zero header bits, zeros to the byte boundary, LEN 0, NLEN 0xffff.
  const std::size_t aligned = static_cast<std::size_t>((endBit + 3 + 7) / 8);
  chunk.output.resize(aligned, 0);
  const std::size_t tailByte = static_cast<std::size_t>(endBit / 8);
  if (tailByte < aligned) chunk.output[tailByte] &= static_cast<unsigned char>((1u << (endBit % 8)) - 1);
  const unsigned char empty[4] = {0x00, 0x00, 0xFF, 0xFF};
  chunk.output.insert(chunk.output.end(), empty, empty + 4);
}

void deflateWhole(Chunk& chunk, libdeflate_compressor* compressor) {
  chunk.output.resize(libdeflate_deflate_compress_bound(compressor, chunk.input.size()));
  const std::size_t size = libdeflate_deflate_compress(compressor, chunk.input.data(), chunk.input.size(),
                                                       chunk.output.data(), chunk.output.size());
  if (size == 0 || size >= chunk.input.size()) {
    chunk.storedWhole = true;
    chunk.output = std::move(chunk.input);
  } else {
    chunk.output.resize(size);
  }
}

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
// Version 4.5 of the format brought the zip64 records.
constexpr std::uint16_t kZip64Version = 45;

void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t getLittleEndian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = count; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

// minizip writes the central directory and then end records of its own, which this version gets
// right only for fewer than 65535 entries (past that it stores the count cut to 16 bits and no
// zip64 record unless an offset needs one). Its records give where the central directory lies;
// they are cut off and replaced by records written here.
void ZarvoZipWriter::replaceEndRecords(const fs::path& archive, std::uint64_t entries) {
  const std::uint64_t fileSize = fs::file_size(archive);
  std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
  auto readAt = [&](std::uint64_t position, unsigned char* bytes, std::size_t count) {
    file.seekg(static_cast<std::streamoff>(position));
    if (!file.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count)))
      throw ZarvoZipError("Cannot read back the end of the archive " + utf8Of(archive));
  };
  if (!file || fileSize < kEndSize) throw ZarvoZipError("Cannot reopen the archive " + utf8Of(archive));
  unsigned char end[kEndSize];
  const std::uint64_t endPosition = fileSize - kEndSize;
  readAt(endPosition, end, kEndSize);
  if (getLittleEndian(end, 4) != kEndSignature) throw ZarvoZipError("No end record in " + utf8Of(archive));
  std::uint64_t offset = getLittleEndian(end + 16, 4);
  std::uint64_t size = getLittleEndian(end + 12, 4);
  if (endPosition >= kZip64LocatorSize) {
    unsigned char locator[kZip64LocatorSize];
    readAt(endPosition - kZip64LocatorSize, locator, kZip64LocatorSize);
    if (getLittleEndian(locator, 4) == kZip64LocatorSignature) {
      unsigned char record[kZip64EndSize];
      readAt(getLittleEndian(locator + 8, 8), record, kZip64EndSize);
      if (getLittleEndian(record, 4) != kZip64EndSignature)
        throw ZarvoZipError("A zip64 locator without its record in " + utf8Of(archive));
      size = getLittleEndian(record + 40, 8);
      offset = getLittleEndian(record + 48, 8);
    }
  }
  const std::uint64_t directoryEnd = offset + size;
  if (directoryEnd > endPosition) throw ZarvoZipError("A central directory past the end of " + utf8Of(archive));
  const std::string records = endRecords(entries, offset, size);
  file.seekp(static_cast<std::streamoff>(directoryEnd));
  file.write(records.data(), static_cast<std::streamsize>(records.size()));
  file.close();
  if (!file) throw ZarvoZipError("Cannot write the end of the archive " + utf8Of(archive));
  fs::resize_file(archive, directoryEnd + records.size());
}

std::string ZarvoZipWriter::endRecords(std::uint64_t entries, std::uint64_t offset, std::uint64_t size) {
  const bool zip64 = entries >= 0xFFFF || offset >= 0xFFFFFFFFull || size >= 0xFFFFFFFFull;
  std::string out;
  if (zip64) {
    const std::uint64_t recordPosition = offset + size;
    putLittleEndian(out, kZip64EndSignature, 4);
    putLittleEndian(out, kZip64EndSize - 12, 8);  // the record's size after this field
    putLittleEndian(out, (3u << 8) | kZip64Version, 2);
    putLittleEndian(out, kZip64Version, 2);
    putLittleEndian(out, 0, 4);  // this disk
    putLittleEndian(out, 0, 4);  // the disk of the central directory
    putLittleEndian(out, entries, 8);
    putLittleEndian(out, entries, 8);
    putLittleEndian(out, size, 8);
    putLittleEndian(out, offset, 8);
    putLittleEndian(out, kZip64LocatorSignature, 4);
    putLittleEndian(out, 0, 4);  // the disk of the zip64 end record
    putLittleEndian(out, recordPosition, 8);
    putLittleEndian(out, 1, 4);  // disks in all
  }
  putLittleEndian(out, kEndSignature, 4);
  putLittleEndian(out, 0, 2);
  putLittleEndian(out, 0, 2);
  putLittleEndian(out, std::min<std::uint64_t>(entries, 0xFFFF), 2);
  putLittleEndian(out, std::min<std::uint64_t>(entries, 0xFFFF), 2);
  putLittleEndian(out, std::min<std::uint64_t>(size, 0xFFFFFFFFull), 4);
  putLittleEndian(out, std::min<std::uint64_t>(offset, 0xFFFFFFFFull), 4);
  putLittleEndian(out, 0, 2);  // no comment
  return out;
}

bool ZarvoZipWriter::isStoredByName(const std::string& utf8Name) {
  const std::size_t dot = utf8Name.rfind('.');
  if (dot == std::string::npos || utf8Name.find('/', dot) != std::string::npos) return false;
  std::string extension = utf8Name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == "png" || extension == "jpg" || extension == "jpeg";
}

void ZarvoZipWriter::addFile(const fs::path& file, const std::string& folderInArchive) {
  const std::uint64_t size = fs::file_size(file);
  m_items.push_back(Item{file, joinName(folderInArchive, utf8Of(file.filename())), size});
}

void ZarvoZipWriter::addDirectory(const fs::path& folder, const std::string& folderInArchive) {
  const std::string name = joinName(folderInArchive, utf8Of(folder.filename()));
  m_items.push_back(Item{folder, name + "/", 0});
  // Sorted, so that one folder always gives the same archive.
  std::vector<fs::directory_entry> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& entry : entries) {
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status))
      addDirectory(entry.path(), name);
    else if (fs::is_regular_file(status))
      addFile(entry.path(), name);
  }
}

void ZarvoZipWriter::compressTo(const fs::path& archive) {
  std::uint64_t total = 0;
  for (const Item& item : m_items) total += item.size;
  if (m_total) m_total(total);

  const unsigned threads = m_threads > 0 ? m_threads : std::max(1u, std::thread::hardware_concurrency());
  const std::string archiveName = archive.native();
  zipFile zip = zipOpen64(archiveName.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) throw ZarvoZipError("Cannot create the archive " + utf8Of(archive));

  bool zipClosed = false;
  auto fail = [&](const std::string& message) {
    if (!zipClosed) zipClose(zip, nullptr);
    zipClosed = true;
    std::error_code ignored;
    fs::remove(archive, ignored);
    throw ZarvoZipError(message);
  };

  // The reader's place: which item, its open file and how far it has got.
  std::size_t next = 0;
  std::ifstream file;
  std::uint64_t offset = 0;
  std::vector<unsigned char> tail;
  std::atomic<bool> stop{false};

  // The writer's place.
  std::uint64_t done = 0;
  std::uint32_t crc = 0;
  std::uint64_t entryCompressed = 0;
  std::string writeError;

  tbb::enumerable_thread_specific<Compressors> compressors([level = m_level] { return Compressors(level); });
  const std::size_t blockSize = m_blockSize;
  const int level = m_level;
  const bool chainedBlocks = m_chainedBlocks;

  // Chunks in flight, owned here so that a failure frees those the pipeline dropped; tokens are
  // plain pointers.
  std::mutex liveLock;
  std::unordered_map<Chunk*, std::unique_ptr<Chunk>> live;
  auto release = [&](Chunk* chunk) {
    std::lock_guard guard(liveLock);
    live.erase(chunk);
  };

  auto read = [&](tbb::flow_control& control) -> Chunk* {
    [[maybe_unused]] StageOrder order;
    if (stop.load() || next >= m_items.size()) {
      control.stop();
      return nullptr;
    }
    const Item& item = m_items[next];
    Chunk* chunk = nullptr;
    {
      auto owned = std::make_unique<Chunk>();
      chunk = owned.get();
      std::lock_guard guard(liveLock);
      live.emplace(chunk, std::move(owned));
    }
    chunk->item = next;
    if (item.source.empty() || item.name.back() == '/') {
      chunk->method = Method::Folder;
      chunk->first = chunk->last = true;
      ++next;
      return chunk;
    }
    const bool stored = isStoredByName(item.name);
    chunk->method = stored ? Method::Stored : (item.size <= blockSize ? Method::Whole : Method::Blocks);
    if (offset == 0) {
      chunk->first = true;
      file.close();
      file.clear();
      file.open(item.source, std::ios::binary);
      if (!file) throw ZarvoZipError("Cannot read " + utf8Of(item.source));
      tail.clear();
    }
    const std::uint64_t left = item.size - offset;
    const std::size_t wanted = chunk->method == Method::Whole ? static_cast<std::size_t>(left)
                                                               : static_cast<std::size_t>(std::min<std::uint64_t>(left, blockSize));
    chunk->input.resize(wanted);
    if (wanted > 0 && !file.read(reinterpret_cast<char*>(chunk->input.data()), static_cast<std::streamsize>(wanted)))
      throw ZarvoZipError("Cannot read " + utf8Of(item.source));
    offset += wanted;
    chunk->inputSize = wanted;
    if (chunk->method == Method::Blocks) {
      chunk->dictionary = tail;
      const std::size_t keep = std::min(kDictionarySize, wanted);
      tail.assign(chunk->input.end() - static_cast<std::ptrdiff_t>(keep), chunk->input.end());
    }
    if (offset >= item.size) {
      chunk->last = true;
      offset = 0;
      ++next;
      file.close();
    }
    return chunk;
  };

  auto compress = [&](Chunk* chunk) -> Chunk* {
    [[maybe_unused]] StageOrder order;
    if (!chunk || chunk->method == Method::Folder) return chunk;
    chunk->crc = static_cast<std::uint32_t>(libdeflate_crc32(0, chunk->input.data(), chunk->input.size()));
    switch (chunk->method) {
      case Method::Stored:
        chunk->output = std::move(chunk->input);
        break;
      case Method::Whole:
        deflateWhole(*chunk, compressors.local().whole);
        break;
      case Method::Blocks:
        if (chainedBlocks) {
          deflateBlock(*chunk, level);
        } else {
          Compressors& local = compressors.local();
          deflateIndependentBlock(*chunk, local.whole, local.scratch);
        }
        chunk->input = {};
        chunk->dictionary = {};
        break;
      case Method::Folder:
        break;
    }
    return chunk;
  };

  auto write = [&](Chunk* chunk) {
    [[maybe_unused]] StageOrder order;
    if (chunk == nullptr) return;
    ZarvoScopeExit freeChunk{[&] { release(chunk); }};
    if (!writeError.empty() || stop.load()) return;
    const Item& item = m_items[chunk->item];
    const std::size_t length = chunk->output.size();
    if (chunk->first) {
      const bool folder = chunk->method == Method::Folder;
      const bool stored = chunk->method == Method::Stored || chunk->storedWhole || folder;
      const zip_fileinfo info = fileInfoFor(item.source, folder);
      const int zip64 = item.size >= kZip64Size ? 1 : 0;
      if (zipOpenNewFileInZip4_64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  stored ? 0 : Z_DEFLATED, level, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                  kVersionMadeBy, kUtf8NamesFlag, zip64) != ZIP_OK) {
        writeError = "Cannot add " + item.name;
        stop = true;
        return;
      }
      crc = 0;
      entryCompressed = 0;
    }
    std::size_t written = 0;
    while (written < length) {
      const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(length - written, 1u << 30));
      if (zipWriteInFileInZip(zip, chunk->output.data() + written, piece) != ZIP_OK) {
        writeError = "Cannot write " + item.name;
        stop = true;
        return;
      }
      written += piece;
    }
    entryCompressed += length;
    const std::uint64_t blockInput = chunk->inputSize;
    crc = chunk->first ? chunk->crc
                       : static_cast<std::uint32_t>(crc32_combine64(crc, chunk->crc, static_cast<z_off64_t>(blockInput)));
    if (chunk->last) {
      if (chunk->method == Method::Folder) crc = 0;
      if (zipCloseFileInZipRaw64(zip, item.size, crc) != ZIP_OK) {
        writeError = "Cannot finish " + item.name;
        stop = true;
        return;
      }
    }
    done += blockInput;
    if (m_progress && !m_progress(done)) stop = true;
  };

  try {
    { [[maybe_unused]] StageOrder before; }
    ZarvoScopeExit after{[] { [[maybe_unused]] StageOrder pipelineEnded; }};
    tbb::task_arena arena(static_cast<int>(threads));
    arena.execute([&] {
      tbb::parallel_pipeline(
          static_cast<std::size_t>(threads) * 4,
          tbb::make_filter<void, Chunk*>(tbb::filter_mode::serial_in_order, read) &
              tbb::make_filter<Chunk*, Chunk*>(tbb::filter_mode::parallel, compress) &
              tbb::make_filter<Chunk*, void>(tbb::filter_mode::serial_in_order, write));
    });
  } catch (const std::exception& e) {
    fail(e.what());
  }
  if (!writeError.empty()) fail(writeError);
  if (stop.load()) fail("Compression stopped");
  zipClosed = true;
  try {
    if (zipClose(zip, nullptr) != ZIP_OK) throw ZarvoZipError("Cannot finish the archive " + utf8Of(archive));
    replaceEndRecords(archive, m_items.size());
  } catch (...) {
    std::error_code ignored;
    fs::remove(archive, ignored);
    throw;
  }
}
