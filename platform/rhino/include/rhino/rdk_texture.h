// RDK textures: an image file, how it is projected (mapping channel, world box, ...) and where it
// sits in texture space (repeat, offset, rotation). Simulating a texture gives its plain form:
// the file and the local mapping transform.
#pragma once

#include "rhino/on_point.h"
#include "rhino/on_xform.h"
#include "rhino/rdk_content.h"

class CRhinoObject;
class CRhRdkSimulatedTexture;

class CRhRdkTexture : public CRhRdkContent {
 public:
  enum class ProjectionModes : int {
    MappingChannel = 0,
    View = 1,
    Wcs = 2,
    Emap = 3,
    WcsBox = 4,
    Screen = 5,
  };
  // Whether simulation may write texture files (Allow) or only names the source file.
  enum class TextureGeneration : unsigned int { Allow = 0, Disallow = 1, Skip = 2 };

  CRhRdkTexture() = default;
  Kinds Kind() const override { return Kinds::Texture; }

  ProjectionModes ProjectionMode() const { return m_projection; }
  int MappingChannel() const { return m_channel; }
  const ON_wString& Filename() const { return m_file; }
  ON_2dVector Repeat() const { return m_repeat; }
  ON_2dVector Offset() const { return m_offset; }
  // Degrees, counter-clockwise in texture space.
  double Rotation() const { return m_rotation; }
  // Offset × repeat × rotation about the centre of texture space.
  ON_Xform LocalMappingTransform() const;

  // World box projection: the side is picked by the normal's dominant axis (its sign picks the
  // side); the point's other two coordinates, taken so that each side reads left to right when
  // seen from outside, are u and v; w is 0. Ties prefer z, then y.
  static ON_3dPoint WcsBoxMapping(const ON_3dPoint& point, const ON_3dVector& normal);

  void SimulateTexture(CRhRdkSimulatedTexture& simulation,
                       TextureGeneration generation = TextureGeneration::Allow, int size = -1,
                       const CRhinoObject* object = nullptr) const;

  // Host-side set-up.
  void setProjection(ProjectionModes mode) { m_projection = mode; }
  void setMappingChannel(int channel) { m_channel = channel; }
  void setFilename(const wchar_t* file) { m_file = ON_wString(file); }
  void setPlacement(ON_2dVector repeat, ON_2dVector offset, double rotationDegrees) {
    m_repeat = repeat, m_offset = offset, m_rotation = rotationDegrees;
  }

 private:
  ProjectionModes m_projection = ProjectionModes::MappingChannel;
  int m_channel = 1;
  ON_wString m_file;
  ON_2dVector m_repeat{1.0, 1.0};
  ON_2dVector m_offset{0.0, 0.0};
  double m_rotation = 0.0;
};

class CRhRdkSimulatedTexture {
 public:
  explicit CRhRdkSimulatedTexture(const CRhinoDoc* doc = nullptr) : m_doc(doc) {}

  const ON_wString& Filename() const { return m_file; }
  void SetFilename(const wchar_t* file) { m_file = ON_wString(file); }
  const ON_Xform& LocalMappingTransform() const { return m_xform; }
  void SetLocalMappingTransform(const ON_Xform& xform) { m_xform = xform; }
  int MappingChannel() const { return m_channel; }
  void SetMappingChannel(int channel) { m_channel = channel; }
  CRhRdkTexture::ProjectionModes ProjectionMode() const { return m_projection; }
  void SetProjectionMode(CRhRdkTexture::ProjectionModes mode) { m_projection = mode; }
  // The generation value the simulation was asked with.
  CRhRdkTexture::TextureGeneration Generation() const { return m_generation; }
  void SetGeneration(CRhRdkTexture::TextureGeneration generation) { m_generation = generation; }
  const CRhinoDoc* Document() const { return m_doc; }

 private:
  const CRhinoDoc* m_doc;
  ON_wString m_file;
  ON_Xform m_xform = ON_Xform::IdentityTransformation;
  int m_channel = 1;
  CRhRdkTexture::ProjectionModes m_projection = CRhRdkTexture::ProjectionModes::MappingChannel;
  CRhRdkTexture::TextureGeneration m_generation = CRhRdkTexture::TextureGeneration::Allow;
};
