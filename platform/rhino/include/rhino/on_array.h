// The SDK's dynamic arrays. ON_SimpleArray holds plain values, ON_ClassArray values with their own
// copy semantics; both keep their items contiguous and index them with int as the SDK does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Items live in one std::vector, so any pointer or reference taken from At, First, Last, Array or
// operator[] is only good until an Append, Insert, AppendNew, SetCount or capacity change moves
// the storage.
template <class T>
class ON_SimpleArray {
 public:
  ON_SimpleArray() = default;
  // A zero or negative capacity reserves nothing, so the array starts empty with no storage.
  explicit ON_SimpleArray(int capacity) { m_a.reserve(capacity > 0 ? static_cast<std::size_t>(capacity) : 0u); }
  ON_SimpleArray(std::initializer_list<T> items) : m_a(items) {}

  int Count() const { return static_cast<int>(m_a.size()); }
  unsigned int UnsignedCount() const { return static_cast<unsigned int>(m_a.size()); }
  int Capacity() const { return static_cast<int>(m_a.capacity()); }
  bool IsEmpty() const { return m_a.empty(); }

  // These operators do no range check: i must be in 0..Count()-1.
  T& operator[](int i) { return m_a[static_cast<std::size_t>(i)]; }
  const T& operator[](int i) const { return m_a[static_cast<std::size_t>(i)]; }
  T& operator[](unsigned int i) { return m_a[i]; }
  const T& operator[](unsigned int i) const { return m_a[i]; }
  // Null when i is out of range, as the SDK's At.
  T* At(int i) { return i >= 0 && i < Count() ? &m_a[static_cast<std::size_t>(i)] : nullptr; }
  const T* At(int i) const { return i >= 0 && i < Count() ? &m_a[static_cast<std::size_t>(i)] : nullptr; }
  T* First() { return m_a.empty() ? nullptr : &m_a.front(); }
  const T* First() const { return m_a.empty() ? nullptr : &m_a.front(); }
  T* Last() { return m_a.empty() ? nullptr : &m_a.back(); }
  const T* Last() const { return m_a.empty() ? nullptr : &m_a.back(); }
  T* Array() { return m_a.data(); }
  const T* Array() const { return m_a.data(); }

  void Append(const T& x) { m_a.push_back(x); }
  // A count of zero or less, or null items, leaves the array unchanged.
  void Append(int count, const T* items) {
    if (count > 0 && items) m_a.insert(m_a.end(), items, items + count);
  }
  // Returns a reference to the new value-initialised item, so the caller can fill it in place.
  T& AppendNew() { return m_a.emplace_back(); }
  // i == Count() appends at the end. Any other index outside the array is ignored without a
  // signal.
  void Insert(int i, const T& x) {
    if (i >= 0 && i <= Count()) m_a.insert(m_a.begin() + i, x);
  }
  // Drops the last item. On an empty array it does nothing.
  void Remove() { if (!m_a.empty()) m_a.pop_back(); }
  void Remove(int i) {
    if (i >= 0 && i < Count()) m_a.erase(m_a.begin() + i);
  }
  // Empty keeps the capacity for reuse. Destroy swaps with a fresh vector to release the memory.
  void Empty() { m_a.clear(); }
  void Destroy() { std::vector<T>().swap(m_a); }
  void Reserve(std::size_t capacity) { m_a.reserve(capacity); }
  // Grows with value-initialised items or shrinks.
  void SetCount(int count) { m_a.resize(count > 0 ? static_cast<std::size_t>(count) : 0u); }
  // A capacity below Count cuts the trailing items first. Example: with 10 items, SetCapacity(4)
  // keeps items 0..3. reserve never shrinks, so Capacity may stay above the request.
  void SetCapacity(std::size_t capacity) {
    if (capacity < m_a.size()) m_a.resize(capacity);
    m_a.reserve(capacity);
  }
  // Index of the first item equal to x, or -1.
  int Search(const T& x) const {
    // Linear scan using T's operator==, so T must provide it.
    const auto it = std::find(m_a.begin(), m_a.end(), x);
    return it == m_a.end() ? -1 : static_cast<int>(it - m_a.begin());
  }
  void Reverse() { std::reverse(m_a.begin(), m_a.end()); }

  auto begin() { return m_a.begin(); }
  auto end() { return m_a.end(); }
  auto begin() const { return m_a.begin(); }
  auto end() const { return m_a.end(); }

  // Equal when counts and items match in order. Capacity is not compared.
  friend bool operator==(const ON_SimpleArray& a, const ON_SimpleArray& b) { return a.m_a == b.m_a; }

 private:
  std::vector<T> m_a;
};

// Adds nothing to ON_SimpleArray and reuses its constructors, so items are still copied by the
// vector.
template <class T>
class ON_ClassArray : public ON_SimpleArray<T> {
 public:
  using ON_SimpleArray<T>::ON_SimpleArray;
};

// Also a plain alias layer that reuses the parent constructors.
template <class T>
class ON_ObjectArray : public ON_ClassArray<T> {
 public:
  using ON_ClassArray<T>::ON_ClassArray;
};
