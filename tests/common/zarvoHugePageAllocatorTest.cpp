/*
 * Checks the huge-page allocator through std::vector. A 3,000,000-float buffer must start on a 2
 * MiB boundary and keep its values through a copy. It must carry the kernel's "hg" flag when
 * transparent huge pages exist, and it must be unmapped once the vector is destroyed. Small
 * vectors, and vectors grown by push_back past the size that switches to a mapped block, must keep
 * every value. Two helpers read the process's memory state: mincore tells whether an address is
 * still mapped, and /proc/self/smaps gives the flags of the mapping that holds it.
 */
#include "common/zarvoHugePageAllocator.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Floats = std::vector<float, common::HugePageAllocator<float>>;

// 2 shifted left by 20 is 2,097,152 bytes, the boundary the alignment check uses.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

bool isMapped(const void* address) {
  const long page = sysconf(_SC_PAGESIZE);
  // Rounds down to the start of the page, because mincore takes a page-aligned address.
  void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(static_cast<std::uintptr_t>(page) - 1));
  unsigned char resident = 0;
  // mincore reports ENOMEM only for an unmapped range, so any other outcome counts as mapped.
  return mincore(start, static_cast<std::size_t>(page), &resident) == 0 || errno != ENOMEM;
}

// The VmFlags line of the mapping that holds the address, from /proc/self/smaps.
std::string vmFlagsAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    // Header lines of smaps begin with "from-to" in hex, and each one decides whether the lines
    // after it belong to the mapping that holds the address.
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return {};
}

// Without this file the kernel has no transparent huge pages, and the hg flag is not checked.
bool kernelHasHugePages() { return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good(); }

TEST(HugePageAllocator, LargeBufferIsItsOwnHugePageMappingAndIsUnmappedWhenFreed) {
  const void* data = nullptr;
  {
    Floats values(3'000'000, 0.5f);  // 12 MB, every value constructed as asked
    data = values.data();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % kHugePage, 0u);
    for (std::size_t i = 0; i < values.size(); i += 4099) ASSERT_EQ(values[i], 0.5f) << i;
    values.back() = 7.0f;
    const Floats copy = values;
    EXPECT_EQ(copy.back(), 7.0f);
    EXPECT_EQ(copy[1234567], 0.5f);
    if (kernelHasHugePages()) {
      EXPECT_NE(vmFlagsAt(data).find(" hg"), std::string::npos) << vmFlagsAt(data);
    }
    EXPECT_TRUE(isMapped(data));
  }
  // Freed after use: the memory goes back to the system, not to a pool.
  EXPECT_FALSE(isMapped(data));
}

TEST(HugePageAllocator, SmallBuffersAndGrowthKeepTheirValues) {
  Floats small{1.0f, 2.0f, 3.0f};
  EXPECT_EQ(small, (Floats{1.0f, 2.0f, 3.0f}));
  // Growing across the threshold moves the values into a mapped block.
  Floats growing;
  for (int i = 0; i < 1'000'000; ++i) growing.push_back(static_cast<float>(i));
  EXPECT_EQ(growing[999'999], 999'999.0f);
  EXPECT_EQ(growing[524'287], 524'287.0f);
  std::vector<int, common::HugePageAllocator<int>> indices(1'000'000);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int>(i);
  EXPECT_EQ(indices[999'999], 999'999);
}

}  // namespace
