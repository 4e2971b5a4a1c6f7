#include <gtest/gtest.h>

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "export/zip/zarvoZipWriter.h"

namespace fs = std::filesystem;

namespace {

// Text that compresses the way mesh files do: runs of similar floats with noise.
std::string meshLikeBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  bytes.reserve(size);
  std::normal_distribution<float> jitter(0.0f, 0.01f);
  float x = 0.0f;
  while (bytes.size() < size) {
    x += 0.125f + jitter(random);
    const float values[3] = {x, x * 0.5f + jitter(random), 1.0f};
    bytes.append(reinterpret_cast<const char*>(values), sizeof values);
  }
  bytes.resize(size);
  return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ReadEntry {
  std::string bytes;
  int method = -1;
  unsigned flags = 0;
  std::uint64_t size = 0;
};

// The archive as a ZIP reader sees it: every entry's name, method, flags and content.
std::map<std::string, ReadEntry> readBack(const fs::path& archive, bool withContent = true) {
  std::map<std::string, ReadEntry> entries;
  unzFile zip = unzOpen64(archive.c_str());
  EXPECT_NE(zip, nullptr);
  if (zip == nullptr) return entries;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[1024] = {};
    EXPECT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    ReadEntry entry;
    entry.method = static_cast<int>(info.compression_method);
    entry.flags = static_cast<unsigned>(info.flag);
    entry.size = info.uncompressed_size;
    if (withContent) {
      EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
      char buffer[65536];
      for (int read; (read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) entry.bytes.append(buffer, read);
      // Closing checks the CRC of what was read.
      EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name;
    }
    entries[name] = std::move(entry);
  }
  unzClose(zip);
  return entries;
}

// The little-endian number of `count` bytes at `at`, as the ZIP format's records hold them.
std::uint64_t fieldAt(const std::string& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = count; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("zarvo_zip_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(ZipWriterTest, FolderRoundTripsThroughEveryReader) {
  const fs::path source = root / "export";
  const fs::path product = source / "product";
  const std::string big = meshLikeBytes(3 * 1024 * 1024 + 12345, 1);  // many blocks of 64 KiB
  const std::string small = meshLikeBytes(20000, 2);
  const std::string image = meshLikeBytes(300000, 3);  // a "png": stored whatever it holds
  writeFile(product / "1.zarvoMesh", big);
  writeFile(product / "info.json", small);
  writeFile(product / "textures" / "wood.PNG", image);
  writeFile(product / "empty.txt", "");
  writeFile(source / "\xE6\xA8\xA1\xE5\x9E\x8B" / "groupInfo.json", small);  // a folder named in Chinese
  writeFile(source / "icon.png", image);
  fs::create_directories(source / "nothing");

  ZarvoZipWriter writer;
  writer.setThreadsCount(4);
  writer.setBlockSize(65536);
  std::vector<std::uint64_t> totals;
  std::vector<std::uint64_t> progress;
  writer.setTotalCallback([&](std::uint64_t total) { totals.push_back(total); });
  writer.setProgressCallback([&](std::uint64_t done) {
    EXPECT_EQ(totals.size(), 1u) << "the total comes first";
    progress.push_back(done);
    return true;
  });
  for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
    if (entry.is_directory())
      writer.addDirectory(entry.path());
    else
      writer.addFile(entry.path());
  }
  const fs::path archive = root / "out.zarvoa";
  writer.compressTo(archive);

  const std::uint64_t total = big.size() + 2 * small.size() + 2 * image.size();
  ASSERT_EQ(totals, std::vector<std::uint64_t>{total});
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), total);

  const auto entries = readBack(archive);
  const std::map<std::string, std::string> expected = {
      {"product/", ""},
      {"product/1.zarvoMesh", big},
      {"product/info.json", small},
      {"product/empty.txt", ""},
      {"product/textures/", ""},
      {"product/textures/wood.PNG", image},
      {"\xE6\xA8\xA1\xE5\x9E\x8B/", ""},
      {"\xE6\xA8\xA1\xE5\x9E\x8B/groupInfo.json", small},
      {"icon.png", image},
      {"nothing/", ""},
  };
  ASSERT_EQ(entries.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(entries.count(name), 1u);
    const ReadEntry& entry = entries.at(name);
    EXPECT_EQ(entry.bytes, bytes);
    EXPECT_EQ(entry.flags & 0x800u, 0x800u) << "UTF-8 names";
    const bool image = ZarvoZipWriter::isStoredByName(name);
    if (image) {
      EXPECT_EQ(entry.method, 0);
    }
    if (name == "product/1.zarvoMesh" || name == "product/info.json") {
      EXPECT_EQ(entry.method, Z_DEFLATED);
    }
  }
  EXPECT_LT(fs::file_size(archive), total);

  // The readers the archive's users have; setup.sh installs them.
  EXPECT_EQ(run("unzip -t " + quoted(archive)), 0);
  EXPECT_EQ(run("7zz t " + quoted(archive)), 0);
  EXPECT_EQ(run("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                "sys.exit(1 if z.testzip() is not None else 0)\" " + quoted(archive)),
            0);
}

// Images are already compressed and go in stored; everything else is deflated. The method is read
// from the written archive, per name, whatever the case of the extension.
TEST_F(ZipWriterTest, ImagesAreStoredByExtensionAndEverythingElseDeflated) {
  constexpr int kStored = 0;
  const struct {
    const char* name;
    int method;
  } cases[] = {
      {"a.png", kStored},
      {"b.jpg", kStored},
      {"c.jpeg", kStored},
      {"d.PNG", kStored},
      {"e.JpG", kStored},
      {"f.JPEG", kStored},
      {"info.json", Z_DEFLATED},
      {"1.zarvoMesh", Z_DEFLATED},
      {"zarvomaterial.xml", Z_DEFLATED},
      {"png", Z_DEFLATED},
      {"g.png.txt", Z_DEFLATED},
      {"h.pngx", Z_DEFLATED},
      {"i.jp", Z_DEFLATED},
      {"shots.png/notes", Z_DEFLATED},  // an image extension on the folder only
  };
  unsigned seed = 10;
  for (const auto& c : cases) writeFile(root / "in" / c.name, meshLikeBytes(5000, ++seed));
  ZarvoZipWriter writer;
  writer.setBlockSize(65536);
  writer.addDirectory(root / "in");
  writer.compressTo(root / "out.zip");

  const auto entries = readBack(root / "out.zip", false);
  for (const auto& c : cases) {
    const std::string name = std::string("in/") + c.name;
    SCOPED_TRACE(name);
    ASSERT_EQ(entries.count(name), 1u);
    EXPECT_EQ(entries.at(name).method, c.method);
  }
}

// Both ways of compressing the blocks of a large entry read back whole, block sizes that do and
// do not divide the file included.
TEST_F(ZipWriterTest, LargeEntriesReadBackWithEitherBlockCompression) {
  const std::string big = meshLikeBytes(2 * 1024 * 1024 + 777, 5);
  writeFile(root / "1.zarvoMesh", big);
  for (const bool chained : {false, true}) {
    for (const std::size_t block : {std::size_t{65536}, std::size_t{1} << 20, std::size_t{700000}}) {
      SCOPED_TRACE(std::string(chained ? "chained" : "independent") + " blocks of " + std::to_string(block));
      ZarvoZipWriter writer;
      writer.setChainedBlocks(chained);
      writer.setBlockSize(block);
      writer.addFile(root / "1.zarvoMesh");
      const fs::path archive = root / "out.zip";
      fs::remove(archive);
      writer.compressTo(archive);
      const auto entries = readBack(archive);
      ASSERT_EQ(entries.count("1.zarvoMesh"), 1u);
      EXPECT_EQ(entries.at("1.zarvoMesh").bytes, big);
      EXPECT_EQ(run("unzip -t " + quoted(archive)), 0);
    }
  }
}

TEST_F(ZipWriterTest, AnEmptyFolderReportsATotalOfZero) {
  fs::create_directories(root / "empty");
  ZarvoZipWriter writer;
  std::vector<std::uint64_t> totals;
  writer.setTotalCallback([&](std::uint64_t total) { totals.push_back(total); });
  writer.addDirectory(root / "empty");
  writer.compressTo(root / "out.zip");
  EXPECT_EQ(totals, std::vector<std::uint64_t>{0});
  const auto entries = readBack(root / "out.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->first, "empty/");
}

// Readers take a backslash for a folder separator, so no entry name may hold one: a file whose
// name has one is refused, alone or inside a folder, and no archive is begun.
TEST_F(ZipWriterTest, AFileNameWithABackslashIsRefused) {
  writeFile(root / "in" / "sub\\wood.png", "wood");
  ZarvoZipWriter writer;
  EXPECT_THROW(writer.addFile(root / "in" / "sub\\wood.png"), ZarvoZipError);
  EXPECT_THROW(writer.addDirectory(root / "in"), ZarvoZipError);
  writeFile(root / "plain" / "wood.png", "wood");
  ZarvoZipWriter plain;
  plain.addDirectory(root / "plain");
  plain.compressTo(root / "out.zip");
  const auto entries = readBack(root / "out.zip");
  ASSERT_EQ(entries.count("plain/wood.png"), 1u);
  EXPECT_EQ(entries.at("plain/wood.png").bytes, "wood");
}

TEST_F(ZipWriterTest, FailuresLeaveNoArchive) {
  writeFile(root / "in" / "a.bin", meshLikeBytes(500000, 4));
  {
    SCOPED_TRACE("an output folder that cannot be written");
    fs::create_directories(root / "locked");
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    ZarvoZipWriter writer;
    writer.addFile(root / "in" / "a.bin");
    const fs::path archive = root / "locked" / "out.zip";
    // root ignores permissions; a path below a plain file fails for everyone.
    const fs::path target = ::geteuid() == 0 ? root / "in" / "a.bin" / "out.zip" : archive;
    EXPECT_THROW(writer.compressTo(target), ZarvoZipError);
    EXPECT_FALSE(fs::exists(target));
    fs::permissions(root / "locked", fs::perms::owner_all);
  }
  {
    SCOPED_TRACE("stopped from the progress callback");
    ZarvoZipWriter writer;
    writer.setBlockSize(65536);
    writer.setProgressCallback([](std::uint64_t) { return false; });
    writer.addFile(root / "in" / "a.bin");
    EXPECT_THROW(writer.compressTo(root / "out.zip"), ZarvoZipError);
    EXPECT_FALSE(fs::exists(root / "out.zip"));
  }
  {
    SCOPED_TRACE("a source that vanished");
    ZarvoZipWriter writer;
    writeFile(root / "gone.bin", "x");
    writer.addFile(root / "gone.bin");
    fs::remove(root / "gone.bin");
    EXPECT_THROW(writer.compressTo(root / "out.zip"), ZarvoZipError);
    EXPECT_FALSE(fs::exists(root / "out.zip"));
  }
}

// More entries than the plain end record can count: the zip64 end record and its locator carry
// the count, and every reader the archive's users have takes the archive whole.
TEST_F(ZipWriterTest, MoreThan65535EntriesAreReadBackByEveryReader) {
  constexpr int kEntries = 70000;
  writeFile(root / "info.json", "{\"productId\": \"x\"}");
  ZarvoZipWriter writer;
  for (int i = 0; i < kEntries; ++i) writer.addFile(root / "info.json", "p" + std::to_string(i));
  const fs::path archive = root / "many.zarvoa";
  writer.compressTo(archive);

  EXPECT_EQ(run("unzip -tqq " + quoted(archive)), 0);
  EXPECT_EQ(run("7zz t " + quoted(archive)), 0);
  EXPECT_EQ(run("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); n = z.namelist(); "
                "sys.exit(0 if len(n) == " + std::to_string(kEntries) +
                " and n[-1] == 'p" + std::to_string(kEntries - 1) + "/info.json' and z.testzip() is None "
                "and z.read(n[-1]) == b'{\\\"productId\\\": \\\"x\\\"}' else 1)\" " + quoted(archive)),
            0);
}

// The end records for every case that needs zip64 and for one that does not, field by field.
TEST(ZipEndRecords, Zip64RecordsAreWrittenWheneverACountOrAnOffsetDoesNotFit) {
  struct Case {
    std::uint64_t entries, offset, size;
    bool zip64;
  };
  for (const Case& c : {Case{10, 5000, 460, false}, Case{65534, 1000, 3000000, false}, Case{65535, 1000, 3000000, true},
                        Case{70000, 20000000, 4000000, true}, Case{3, 0x100000000ull + 77, 150, true},
                        Case{3, 0xFFFFFFFFull, 150, true}}) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries at " + std::to_string(c.offset));
    const std::string bytes = ZarvoZipWriter::endRecords(c.entries, c.offset, c.size);
    ASSERT_EQ(bytes.size(), c.zip64 ? 56u + 20u + 22u : 22u);
    const std::size_t end = bytes.size() - 22;
    EXPECT_EQ(fieldAt(bytes, end, 4), 0x06054b50u);
    EXPECT_EQ(fieldAt(bytes, end + 8, 2), std::min<std::uint64_t>(c.entries, 0xFFFF));
    EXPECT_EQ(fieldAt(bytes, end + 10, 2), std::min<std::uint64_t>(c.entries, 0xFFFF));
    EXPECT_EQ(fieldAt(bytes, end + 12, 4), std::min<std::uint64_t>(c.size, 0xFFFFFFFF));
    EXPECT_EQ(fieldAt(bytes, end + 16, 4), std::min<std::uint64_t>(c.offset, 0xFFFFFFFF));
    EXPECT_EQ(fieldAt(bytes, end + 20, 2), 0u);
    if (!c.zip64) continue;
    EXPECT_EQ(fieldAt(bytes, 0, 4), 0x06064b50u);
    EXPECT_EQ(fieldAt(bytes, 4, 8), 44u);
    EXPECT_EQ(fieldAt(bytes, 24, 8), c.entries);
    EXPECT_EQ(fieldAt(bytes, 32, 8), c.entries);
    EXPECT_EQ(fieldAt(bytes, 40, 8), c.size);
    EXPECT_EQ(fieldAt(bytes, 48, 8), c.offset);
    EXPECT_EQ(fieldAt(bytes, 56, 4), 0x07064b50u);
    EXPECT_EQ(fieldAt(bytes, 64, 8), c.offset + c.size) << "the zip64 record follows the central directory";
    EXPECT_EQ(fieldAt(bytes, 72, 4), 1u);
  }
}

// minizip ends an archive whose central directory starts past 4 GiB with records of its own: its
// zip64 end record (with its own version numbers), the locator, and a plain end record that says
// "see zip64" for the offset and holds the count cut to 16 bits. The directory's place is read from
// the zip64 record, and everything after the directory is replaced, every field checked. The
// archive is sparse: a hole up to the directory, so the offsets are real without the disk space.
TEST_F(ZipWriterTest, MinizipsOwnZip64EndRecordsAreReadAndReplaced) {
  const auto put = [](std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  struct Case {
    std::uint64_t entries, offset, size;
  };
  for (const Case& c :
       {Case{3, (std::uint64_t{4} << 30) + 123, 4321}, Case{70000, (std::uint64_t{6} << 30) + 1, 250000}}) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries at " + std::to_string(c.offset));
    const std::string directory = meshLikeBytes(static_cast<std::size_t>(c.size), 7);
    std::string minizip;
    put(minizip, 0x06064b50, 4);
    put(minizip, 44, 8);
    put(minizip, 45, 2);
    put(minizip, 45, 2);
    put(minizip, 0, 4);
    put(minizip, 0, 4);
    put(minizip, c.entries, 8);
    put(minizip, c.entries, 8);
    put(minizip, c.size, 8);
    put(minizip, c.offset, 8);
    put(minizip, 0x07064b50, 4);
    put(minizip, 0, 4);
    put(minizip, c.offset + c.size, 8);
    put(minizip, 1, 4);
    put(minizip, 0x06054b50, 4);
    put(minizip, 0, 4);
    put(minizip, c.entries & 0xFFFF, 2);
    put(minizip, c.entries & 0xFFFF, 2);
    put(minizip, c.size, 4);
    put(minizip, 0xFFFFFFFF, 4);
    put(minizip, 0, 2);
    const fs::path archive = root / "sparse.zip";
    {
      std::ofstream(archive, std::ios::binary).put('P');
    }
    fs::resize_file(archive, c.offset);
    std::ofstream(archive, std::ios::binary | std::ios::app) << directory << minizip;

    ZarvoZipWriter::replaceEndRecords(archive, c.entries);

    ASSERT_EQ(fs::file_size(archive), c.offset + c.size + 56 + 20 + 22);
    std::string tail(static_cast<std::size_t>(c.size) + 98, '\0');
    std::ifstream in(archive, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(c.offset));
    ASSERT_TRUE(in.read(tail.data(), static_cast<std::streamsize>(tail.size())));
    EXPECT_TRUE(tail.compare(0, directory.size(), directory) == 0) << "the central directory is left as it was";
    const std::size_t at = directory.size();
    // The zip64 end record.
    EXPECT_EQ(fieldAt(tail, at, 4), 0x06064b50u);
    EXPECT_EQ(fieldAt(tail, at + 4, 8), 44u);
    EXPECT_EQ(fieldAt(tail, at + 12, 2), (3u << 8) | 45u) << "made by a Unix system";
    EXPECT_EQ(fieldAt(tail, at + 14, 2), 45u);
    EXPECT_EQ(fieldAt(tail, at + 16, 4), 0u);
    EXPECT_EQ(fieldAt(tail, at + 20, 4), 0u);
    EXPECT_EQ(fieldAt(tail, at + 24, 8), c.entries);
    EXPECT_EQ(fieldAt(tail, at + 32, 8), c.entries);
    EXPECT_EQ(fieldAt(tail, at + 40, 8), c.size);
    EXPECT_EQ(fieldAt(tail, at + 48, 8), c.offset);
    // Its locator.
    EXPECT_EQ(fieldAt(tail, at + 56, 4), 0x07064b50u);
    EXPECT_EQ(fieldAt(tail, at + 60, 4), 0u);
    EXPECT_EQ(fieldAt(tail, at + 64, 8), c.offset + c.size);
    EXPECT_EQ(fieldAt(tail, at + 72, 4), 1u);
    // The plain end record: every field that does not fit says "see zip64".
    EXPECT_EQ(fieldAt(tail, at + 76, 4), 0x06054b50u);
    EXPECT_EQ(fieldAt(tail, at + 80, 2), 0u);
    EXPECT_EQ(fieldAt(tail, at + 82, 2), 0u);
    EXPECT_EQ(fieldAt(tail, at + 84, 2), std::min<std::uint64_t>(c.entries, 0xFFFF));
    EXPECT_EQ(fieldAt(tail, at + 86, 2), std::min<std::uint64_t>(c.entries, 0xFFFF));
    EXPECT_EQ(fieldAt(tail, at + 88, 4), c.size);
    EXPECT_EQ(fieldAt(tail, at + 92, 4), 0xFFFFFFFFu);
    EXPECT_EQ(fieldAt(tail, at + 96, 2), 0u);
  }
}

// An entry above 4 GiB needs zip64 fields. The file is sparse: it reads as zeros without
// taking the disk space, and its zeros compress fast, so the real sizes and offsets are written.
TEST_F(ZipWriterTest, AnEntryAbove4GiBIsWrittenAsZip64) {
  const fs::path big = root / "big.zarvoMesh";
  const std::uint64_t size = (std::uint64_t{4} << 30) + 4096;
  {
    std::ofstream(big, std::ios::binary).put('\0');
  }
  fs::resize_file(big, size);
  writeFile(root / "after.json", "{\"productId\": \"x\"}");
  ZarvoZipWriter writer;
  // Zeros at the fastest level: the sizes and offsets are what matters here.
  writer.setCompressionLevel(1);
  writer.setBlockSize(std::size_t{8} << 20);
  writer.addFile(big);
  writer.addFile(root / "after.json");
  const fs::path archive = root / "big.zip";
  writer.compressTo(archive);
  fs::remove(big);

  // Read by the central directory's zip64 fields (minizip's own reader does not read them back).
  EXPECT_EQ(run("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                "i = z.getinfo('big.zarvoMesh'); "
                "sys.exit(0 if i.file_size == " + std::to_string(size) +
                " and z.read('after.json') == b'{\\\"productId\\\": \\\"x\\\"}' else 1)\" " + quoted(archive)),
            0);
  EXPECT_EQ(run("unzip -l " + quoted(archive) + " | grep -qw " + std::to_string(size)), 0);
}

}  // namespace
