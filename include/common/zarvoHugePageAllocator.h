// An allocator for large buffers that live for one call: blocks of 2 MiB and more are mapped on
// their own, aligned to 2 MiB and marked for transparent huge pages, and unmapped when freed.
// A buffer of a hundred megabytes written once then takes a few dozen page faults instead of
// tens of thousands; the memory still goes back to the system as soon as the buffer is freed.
// Where the mapping fails, the block comes from operator new like any other.
//
// Elements are default-initialised, not zero-filled, when a vector grows: a buffer that is
// resized and then written element by element is written once.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace common {

namespace hugepages {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Every large block is preceded by this record, so that freeing knows how it was made.
struct alignas(64) BlockHeader {
  static constexpr std::uint64_t kMapped = 0x4d41505045444855ull;
  static constexpr std::uint64_t kFromNew = 0x46524f4d4e455755ull;
  std::uint64_t origin;
  void* base;
  std::size_t length;
};

inline void* allocateLarge(std::size_t bytes) {
  const std::size_t header = sizeof(BlockHeader);
  // Room for the header in front of a 2 MiB boundary, and the data rounded up to whole huge pages.
  if (bytes <= SIZE_MAX - 2 * kHugePage - header) {
    const std::size_t dataLength = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t length = dataLength + kHugePage + header;
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base != MAP_FAILED) {
      const auto start = reinterpret_cast<std::uintptr_t>(base) + header;
      auto* data = reinterpret_cast<char*>((start + kHugePage - 1) / kHugePage * kHugePage);
      // Only a hint: without huge pages the block is still good memory.
      (void)::madvise(data, dataLength, MADV_HUGEPAGE);
      auto* record = reinterpret_cast<BlockHeader*>(data) - 1;
      *record = BlockHeader{BlockHeader::kMapped, base, length};
      return data;
    }
  }
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) throw std::bad_alloc();
  void* base = ::operator new(bytes + sizeof(BlockHeader), std::align_val_t{alignof(BlockHeader)});
  auto* record = static_cast<BlockHeader*>(base);
  *record = BlockHeader{BlockHeader::kFromNew, base, bytes + sizeof(BlockHeader)};
  return record + 1;
}

inline void freeLarge(void* data) noexcept {
  const BlockHeader* record = static_cast<BlockHeader*>(data) - 1;
  if (record->origin == BlockHeader::kMapped)
    ::munmap(record->base, record->length);
  else
    ::operator delete(record->base, std::align_val_t{alignof(BlockHeader)});
}

}  // namespace hugepages

template <typename T>
class HugePageAllocator {
 public:
  using value_type = T;

  HugePageAllocator() noexcept = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= hugepages::kHugePage) return static_cast<T*>(hugepages::allocateLarge(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) >= hugepages::kHugePage)
      hugepages::freeLarge(p);
    else
      ::operator delete(p);
  }

  // Growing a vector leaves new elements uninitialised; copies and values are constructed as usual.
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  friend bool operator==(const HugePageAllocator&, const HugePageAllocator<U>&) noexcept {
    return true;
  }
};

}  // namespace common
