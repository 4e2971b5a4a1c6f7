/*
 * An in-memory byte buffer with a file-like read/write position, and a binary archive that turns
 * integers, doubles, floats, ids, strings, colours, points, transforms and objects into
 * little-endian bytes and back. The typed Write and Read helpers check the archive's mode, convert
 * the value and pass its bytes to the virtual WriteBytes or ReadBytes, which
 * ON_BinaryArchiveBuffer forwards to its ON_Buffer. Nothing in the stream marks a value's type, so
 * reads must come in the same order as the writes that made the bytes. Chained helpers use &&, so
 * the first failing step stops the rest and the call answers false.
 */
#include "rhino/on_archive.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "rhino/on_object.h"
#include "rhino/on_xform.h"

// A zero-size write succeeds even with null data. Example: at position 2 of a 4-byte buffer,
// writing 5 bytes gives end 7, so the buffer grows to 7, bytes 2 and 3 are overwritten, 3 are
// appended, and the position becomes 7.
bool ON_Buffer::Write(std::uint64_t size, const void* data) {
  if (size == 0) return true;
  if (data == nullptr) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Writes go to the current position, overwriting and then extending, as a file would.
  const std::uint64_t end = m_position + size;
  if (end > m_bytes.size()) m_bytes.resize(end);
  std::copy(bytes, bytes + size, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position));
  m_position = end;
  return true;
}

// Answers the count actually read, which can be short at the end. Example: 10 bytes at position 8,
// asking for 4, copies 2 and answers 2. Null data or a position at the end answers 0.
std::uint64_t ON_Buffer::Read(std::uint64_t size, void* data) {
  if (data == nullptr || m_position >= m_bytes.size()) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(size, m_bytes.size() - m_position);
  std::memcpy(data, m_bytes.data() + m_position, n);
  m_position += n;
  return n;
}

// Seeking exactly to the end is allowed, so the next write appends; any offset past the end fails
// and leaves the position where it was.
bool ON_Buffer::SeekFromStart(std::uint64_t offset) {
  if (offset > m_bytes.size()) return false;
  m_position = offset;
  return true;
}

// Orders by the common prefix first, then the shorter buffer first, and answers only -1, 0 or 1.
// Example: {1,2} against {1,2,0} has an equal prefix and answers -1.
int ON_Buffer::Compare(const ON_Buffer& a, const ON_Buffer& b) {
  const std::size_t n = std::min(a.m_bytes.size(), b.m_bytes.size());
  if (n > 0) {
    const int c = std::memcmp(a.m_bytes.data(), b.m_bytes.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.m_bytes.size() == b.m_bytes.size()) return 0;
  return a.m_bytes.size() < b.m_bytes.size() ? -1 : 1;
}

namespace {

// Copies the value's bytes and reverses them on a big-endian host, so the written form is
// little-endian on every platform.
template <class T>
void toLittleEndian(T value, unsigned char* out) {
  std::memcpy(out, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(out, out + sizeof(T));
}

template <class T>
T fromLittleEndian(const unsigned char* in) {
  unsigned char copy[sizeof(T)];
  std::memcpy(copy, in, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(copy, copy + sizeof(T));
  T value;
  std::memcpy(&value, copy, sizeof(T));
  return value;
}

}  // namespace

bool ON_BinaryArchive::WriteMode() const {
  return m_mode == ON::write || m_mode == ON::readwrite || m_mode == ON::write3dm;
}

bool ON_BinaryArchive::ReadMode() const {
  return m_mode == ON::read || m_mode == ON::readwrite || m_mode == ON::read3dm;
}

bool ON_BinaryArchive::WriteBool(bool b) { return WriteChar(b ? 1 : 0); }

bool ON_BinaryArchive::WriteChar(unsigned char c) { return WriteMode() && WriteBytes(1, &c); }

bool ON_BinaryArchive::WriteInt(int i) {
  unsigned char bytes[4];
  toLittleEndian<std::int32_t>(i, bytes);
  return WriteMode() && WriteBytes(4, bytes);
}

bool ON_BinaryArchive::WriteInt(unsigned int i) {
  unsigned char bytes[4];
  toLittleEndian<std::uint32_t>(i, bytes);
  return WriteMode() && WriteBytes(4, bytes);
}

bool ON_BinaryArchive::WriteBigInt(std::int64_t i) {
  unsigned char bytes[8];
  toLittleEndian<std::int64_t>(i, bytes);
  return WriteMode() && WriteBytes(8, bytes);
}

bool ON_BinaryArchive::WriteDouble(double d) {
  unsigned char bytes[8];
  toLittleEndian<double>(d, bytes);
  return WriteMode() && WriteBytes(8, bytes);
}

bool ON_BinaryArchive::WriteDouble(std::size_t count, const double* d) {
  for (std::size_t i = 0; i < count; ++i)
    if (!WriteDouble(d[i])) return false;
  return true;
}

bool ON_BinaryArchive::WriteFloat(float f) {
  unsigned char bytes[4];
  toLittleEndian<float>(f, bytes);
  return WriteMode() && WriteBytes(4, bytes);
}

bool ON_BinaryArchive::WriteUuid(const ON_UUID& id) {
  // Sixteen bytes in all: Data1 as four little-endian bytes, Data2 and Data3 each low byte first,
  // then Data4's eight bytes as stored; ReadUuid decodes this same layout.
  return WriteInt(static_cast<unsigned int>(id.Data1)) && WriteChar(static_cast<unsigned char>(id.Data2 & 0xFF)) &&
         WriteChar(static_cast<unsigned char>(id.Data2 >> 8)) && WriteChar(static_cast<unsigned char>(id.Data3 & 0xFF)) &&
         WriteChar(static_cast<unsigned char>(id.Data3 >> 8)) && WriteMode() && WriteBytes(8, id.Data4);
}

bool ON_BinaryArchive::WriteString(const ON_wString& s) {
  // UTF-8 with its byte count first, so wchar_t's width never changes what is written.
  const ON_String utf8(s);
  // An empty string writes only its 4-byte count of 0.
  if (!WriteInt(utf8.Length())) return false;
  return utf8.Length() == 0 || WriteBytes(static_cast<std::size_t>(utf8.Length()), utf8.Array());
}

bool ON_BinaryArchive::WriteColor(const ON_Color& c) {
  return WriteChar(static_cast<unsigned char>(c.Red())) && WriteChar(static_cast<unsigned char>(c.Green())) &&
         WriteChar(static_cast<unsigned char>(c.Blue())) && WriteChar(static_cast<unsigned char>(c.Alpha()));
}

bool ON_BinaryArchive::WritePoint(const ON_3dPoint& p) { return WriteDouble(p.x) && WriteDouble(p.y) && WriteDouble(p.z); }

bool ON_BinaryArchive::WriteVector(const ON_3dVector& v) {
  return WriteDouble(v.x) && WriteDouble(v.y) && WriteDouble(v.z);
}

bool ON_BinaryArchive::WriteXform(const ON_Xform& x) { return WriteDouble(16, &x.m_xform[0][0]); }

bool ON_BinaryArchive::WriteObject(const ON_Object& object) {
  // The object's type, as an unsigned int, goes before the object's own data.
  return WriteInt(static_cast<unsigned int>(object.ObjectType())) && object.Write(*this);
}

// A null object fails before anything is written.
bool ON_BinaryArchive::WriteObject(const ON_Object* object) { return object != nullptr && WriteObject(*object); }

bool ON_BinaryArchive::ReadChar(unsigned char* c) { return ReadMode() && c && ReadBytes(1, c); }

bool ON_BinaryArchive::ReadBool(bool* b) {
  unsigned char c = 0;
  if (!b || !ReadChar(&c)) return false;
  *b = c != 0;
  return true;
}

bool ON_BinaryArchive::ReadInt(int* i) {
  unsigned char bytes[4];
  if (!i || !ReadMode() || !ReadBytes(4, bytes)) return false;
  *i = fromLittleEndian<std::int32_t>(bytes);
  return true;
}

bool ON_BinaryArchive::ReadDouble(double* d) {
  unsigned char bytes[8];
  if (!d || !ReadMode() || !ReadBytes(8, bytes)) return false;
  *d = fromLittleEndian<double>(bytes);
  return true;
}

bool ON_BinaryArchive::ReadUuid(ON_UUID& id) {
  unsigned char bytes[16];
  if (!ReadMode() || !ReadBytes(16, bytes)) return false;
  id.Data1 = fromLittleEndian<std::uint32_t>(bytes);
  id.Data2 = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
  id.Data3 = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
  std::memcpy(id.Data4, bytes + 8, 8);
  return true;
}

bool ON_BinaryArchive::ReadString(ON_wString& s) {
  int n = 0;
  // A negative count fails. On any failure s is left as it was.
  if (!ReadInt(&n) || n < 0) return false;
  std::string utf8(static_cast<std::size_t>(n), '\0');
  // Fails when fewer than n bytes remain in the source.
  if (n > 0 && !ReadBytes(utf8.size(), utf8.data())) return false;
  s = ON_wString(utf8.c_str());
  return true;
}

ON_BinaryArchiveBuffer::ON_BinaryArchiveBuffer(ON::archive_mode mode, ON_Buffer* buffer)
    : ON_BinaryArchive(mode), m_buffer(buffer) {}

bool ON_BinaryArchiveBuffer::WriteBytes(std::size_t count, const void* data) {
  // A null buffer fails every write.
  return m_buffer != nullptr && m_buffer->Write(count, data);
}

bool ON_BinaryArchiveBuffer::ReadBytes(std::size_t count, void* data) {
  // A short read is a failure, but the buffer's position has still moved past the bytes that were
  // there.
  return m_buffer != nullptr && m_buffer->Read(count, data) == count;
}
