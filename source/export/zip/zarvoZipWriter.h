// A ZIP archive writer for folders of large files: plain deflate, zip64 where sizes need it, UTF-8
// names. Entries are compressed in parallel, and a large entry is split into blocks that are
// compressed in parallel too, each block primed with the 32 KiB before it, so one big file keeps
// every core busy and compresses almost as well as in one piece. Files are read block by block:
// peak memory depends on the number of threads and the block size, never on a file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class ZarvoZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ZarvoZipWriter {
 public:
  // The number of bytes to compress, once, before any progress.
  using TotalCallback = std::function<void(std::uint64_t total)>;
  // The bytes done so far; answering false stops the compression (it then fails).
  using ProgressCallback = std::function<bool(std::uint64_t done)>;

  static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;

  // 0: one thread per hardware thread.
  void setThreadsCount(unsigned threads) { m_threads = threads; }
  // Files up to this size are compressed whole; larger ones in blocks of this size.
  void setBlockSize(std::size_t bytes) { m_blockSize = bytes < 65536 ? 65536 : bytes; }
  // zlib's and libdeflate's level, 1 to 9.
  void setCompressionLevel(int level) { m_level = level; }
  // How the blocks of a large entry are compressed: by zlib, each primed with the 32 KiB before
  // it (chained), or by libdeflate each on its own (the default: about three times faster, and
  // libdeflate's better matching more than makes up for the dictionary at this block size).
  void setChainedBlocks(bool chained) { m_chainedBlocks = chained; }
  void setTotalCallback(TotalCallback callback) { m_total = std::move(callback); }
  void setProgressCallback(ProgressCallback callback) { m_progress = std::move(callback); }

  // A file at `folderInArchive` (empty: the archive's root) under its own name.
  void addFile(const std::filesystem::path& file, const std::string& folderInArchive = {});
  // The folder and everything in it, under the folder's own name; entries other than regular
  // files and folders are left out.
  void addDirectory(const std::filesystem::path& folder, const std::string& folderInArchive = {});

  // Writes the archive; on any failure the partial file is removed and ZarvoZipError (or the
  // file system's error) is thrown.
  void compressTo(const std::filesystem::path& archive);

  // The records that end an archive whose central directory of `entries` entries lies at
  // `offset` and is `size` bytes long: the zip64 end record and its locator whenever a count or
  // an offset does not fit the plain record's fields (which then hold their "see zip64" values),
  // then the plain end record, without a comment.
  static std::string endRecords(std::uint64_t entries, std::uint64_t offset, std::uint64_t size);
  // Cuts the end records off a finished archive of `entries` entries, after reading from them
  // (from the zip64 ones where there are any) where its central directory lies, and puts
  // endRecords in their place.
  static void replaceEndRecords(const std::filesystem::path& archive, std::uint64_t entries);

  // Whether a file of this name is kept stored: images that are compressed already.
  static bool isStoredByName(const std::string& utf8Name);

  struct Item {
    std::filesystem::path source;  // empty for a folder entry
    std::string name;              // UTF-8, "/" between parts, a folder's ends with "/"
    std::uint64_t size = 0;
  };

 private:
  std::vector<Item> m_items;
  unsigned m_threads = 0;
  std::size_t m_blockSize = kDefaultBlockSize;
  int m_level = 6;
  bool m_chainedBlocks = false;
  TotalCallback m_total;
  ProgressCallback m_progress;
};
