// In-memory archives. The attribute comparison writes two user-data items into two buffers and
// compares the bytes, so writing must be deterministic: fixed widths, little-endian, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rhino/on_base.h"
#include "rhino/on_color.h"
#include "rhino/on_point.h"
#include "rhino/on_string.h"
#include "rhino/on_uuid.h"

class ON_Object;
class ON_Xform;

class ON_Buffer {
 public:
  ON_Buffer() = default;

  std::uint64_t Size() const { return m_bytes.size(); }
  bool Write(std::uint64_t size, const void* data);
  // Reads from the current position; returns the number of bytes read.
  std::uint64_t Read(std::uint64_t size, void* data);
  bool SeekFromStart(std::uint64_t offset);
  std::uint64_t CurrentPosition() const { return m_position; }
  void Clear() { m_bytes.clear(); m_position = 0; }
  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

  // Byte-wise: -1, 0 or 1; a proper prefix sorts first.
  static int Compare(const ON_Buffer& a, const ON_Buffer& b);

 private:
  std::vector<std::uint8_t> m_bytes;
  std::uint64_t m_position = 0;
};

class ON_BinaryArchive {
 public:
  explicit ON_BinaryArchive(ON::archive_mode mode) : m_mode(mode) {}
  virtual ~ON_BinaryArchive() = default;
  ON_BinaryArchive(const ON_BinaryArchive&) = delete;
  ON_BinaryArchive& operator=(const ON_BinaryArchive&) = delete;

  ON::archive_mode Mode() const { return m_mode; }
  bool WriteMode() const;
  bool ReadMode() const;

  // Each write fails (false) in a read-only archive.
  bool WriteBool(bool b);
  bool WriteChar(unsigned char c);
  bool WriteInt(int i);
  bool WriteInt(unsigned int i);
  bool WriteBigInt(std::int64_t i);
  bool WriteDouble(double d);
  bool WriteDouble(std::size_t count, const double* d);
  bool WriteFloat(float f);
  bool WriteUuid(const ON_UUID& id);
  bool WriteString(const ON_wString& s);
  bool WriteColor(const ON_Color& c);
  bool WritePoint(const ON_3dPoint& p);
  bool WriteVector(const ON_3dVector& v);
  bool WriteXform(const ON_Xform& x);
  // The object's type and then its own Write; false when the object has nothing to write.
  bool WriteObject(const ON_Object& object);
  bool WriteObject(const ON_Object* object);

  bool ReadBool(bool* b);
  bool ReadChar(unsigned char* c);
  bool ReadInt(int* i);
  bool ReadDouble(double* d);
  bool ReadUuid(ON_UUID& id);
  bool ReadString(ON_wString& s);

 protected:
  virtual bool WriteBytes(std::size_t count, const void* data) = 0;
  virtual bool ReadBytes(std::size_t count, void* data) = 0;

 private:
  ON::archive_mode m_mode;
};

class ON_BinaryArchiveBuffer : public ON_BinaryArchive {
 public:
  // The archive reads from or appends to buffer, which the caller keeps alive.
  ON_BinaryArchiveBuffer(ON::archive_mode mode, ON_Buffer* buffer);
  ON_Buffer* Buffer() const { return m_buffer; }

 protected:
  bool WriteBytes(std::size_t count, const void* data) override;
  bool ReadBytes(std::size_t count, void* data) override;

 private:
  ON_Buffer* m_buffer;
};
