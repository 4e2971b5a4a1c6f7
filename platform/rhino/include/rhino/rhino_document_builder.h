// Building documents in code: what the scene reader and the tests use to make a document. The
// builder fires no notifications (a document being built is not open yet); open it with
// DocumentEditor::openDocument to announce it as the host does when it reads a file.
//
// Indices returned by the add functions are table indices, usable in later descriptions (a layer's
// parent, an object's layer, material, groups, mapping channels, a block reference's definition).
// Ids left nil are derived from the item's kind and name, so a document built twice gets the same
// ids. Bad input (an unknown index, a face index out of range) throws std::invalid_argument with
// the offending field named.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "rhino/on_light.h"
#include "rhino/on_mesh.h"
#include "rhino/on_texture_mapping.h"
#include "rhino/on_unit_system.h"
#include "rhino/on_viewport.h"
#include "rhino/rdk_material.h"
#include "rhino/rhino_doc.h"

namespace rhino_standin {

struct LayerSpec {
  std::wstring name{};
  ON_UUID id = ON_nil_uuid;
  int parent = -1;         // layer index; -1 top level
  bool visible = true;
  bool locked = false;
  bool reference = false;  // a layer of a linked reference model
  int material = -1;       // render material index; -1 the default material
  ON_Color color{0, 0, 0};
};

struct TextureSpec {
  CRhRdkMaterial::ChildSlotUsage usage = CRhRdkMaterial::ChildSlotUsage::Diffuse;
  std::wstring file{};
  ON_UUID id = ON_nil_uuid;
  bool on = true;
  double amount = 100.0;  // percent
  CRhRdkTexture::ProjectionModes projection = CRhRdkTexture::ProjectionModes::MappingChannel;
  int channel = 1;
  ON_2dVector repeat{1.0, 1.0};
  ON_2dVector offset{0.0, 0.0};
  double rotationDegrees = 0.0;
  // The texture's "use-alpha-channel" field; no field when unset.
  std::optional<bool> useAlphaChannel{};
};

enum class MaterialKind { plain, basic, pbr };

struct MaterialSpec {
  std::wstring name{};
  ON_UUID id = ON_nil_uuid;  // the RDK instance id
  MaterialKind kind = MaterialKind::basic;
  // plain and basic
  ON_4fColor diffuse{0.5f, 0.5f, 0.5f, 1.0f};
  ON_4fColor emission{0.0f, 0.0f, 0.0f, 1.0f};
  ON_4fColor transparencyColor{1.0f, 1.0f, 1.0f, 1.0f};
  ON_4fColor reflectivityColor{1.0f, 1.0f, 1.0f, 1.0f};
  double transparency = 0.0;
  double reflectivity = 0.0;
  double ior = 1.0;
  // pbr (ior above is the opacity's index of refraction, emission is shared)
  ON_4fColor base{1.0f, 1.0f, 1.0f, 1.0f};
  double metallic = 0.0;
  double roughness = 0.5;
  double specular = 0.5;
  double opacity = 1.0;
  std::vector<TextureSpec> textures{};
};

struct MappingSpec {
  std::wstring name{};
  ON_UUID id = ON_nil_uuid;
  ON_TextureMapping::TYPE type = ON_TextureMapping::TYPE::plane_mapping;
  // Takes points into the mapping's space (the mapping's m_Pxyz; normals follow).
  ON_Xform xform = ON_Xform::IdentityTransformation;
};

// Geometry of an object.
struct BoxGeometry {
  ON_3dPoint min{}, max{};
};
struct SphereGeometry {
  ON_3dPoint center{};
  double radius = 1.0;
  int segments = 16;  // around the equator; half as many from pole to pole
};
struct MeshGeometry {
  ON_Mesh mesh{};  // faces of three or four indices; normals and texture coordinates optional
};
struct CurveGeometry {
  std::vector<ON_3dPoint> points{};  // a polyline
};
struct PointGeometry {
  ON_3dPoint point{};
};
struct BlockReferenceGeometry {
  int definition = -1;  // instance-definition index
  ON_Xform xform = ON_Xform::IdentityTransformation;
};
using Geometry =
    std::variant<BoxGeometry, SphereGeometry, MeshGeometry, CurveGeometry, PointGeometry, BlockReferenceGeometry>;

struct MappingChannelSpec {
  int channel = 1;
  int mapping = -1;  // texture-mapping index
  ON_Xform objectXform = ON_Xform::IdentityTransformation;
};

struct SubMaterialSpec {
  int face = 0;  // the mesh (render mesh index) the material applies to
  int material = -1;
};

struct CustomMeshSpec {
  ON_Mesh mesh{};
  ON_Xform xform = ON_Xform::IdentityTransformation;
  int material = -1;            // material index; -1 the object's own
  ON_UUID objectId = ON_nil_uuid;  // nil: the object itself
  bool empty = false;
};

struct ObjectSpec {
  std::wstring name{};
  ON_UUID id = ON_nil_uuid;
  Geometry geometry = BoxGeometry{};
  int layer = 0;
  int material = -1;
  ON::object_material_source materialSource = ON::material_from_layer;
  bool visible = true;
  bool locked = false;
  bool reference = false;  // an object of a linked reference model
  int selected = 0;        // 0 no, 1 selected, 2 persistently selected
  bool subObjectsSelected = false;
  ON::active_space space = ON::model_space;
  std::vector<int> groups{};  // group indices, joined in this order
  std::vector<MappingChannelSpec> mappingChannels{};  // for the default render application
  std::vector<SubMaterialSpec> subMaterials{};
  std::vector<CustomMeshSpec> customMeshes{};
  // The host makes render meshes when an object is added; false leaves them to CreateMeshes.
  bool makeRenderMeshes = true;
  // The render mesher fails on the object (a damaged surface): it has no render meshes, and
  // CreateMeshes makes meshes only when asked for another mesh type.
  bool renderMeshingFails = false;
};

struct LightSpec {
  std::wstring name{};
  ON_UUID id = ON_nil_uuid;
  int layer = 0;
  ON_Light light{};
  bool deleted = false;  // kept in the light table, as a deleted light is until the file is saved
};

struct ViewSpec {
  std::wstring name{};
  ON_UUID id = ON_nil_uuid;
  ON_Viewport viewport{};
  int width = 800, height = 600;  // the active view's window
};

// A camera the way a scene gives it.
ON_Viewport makeViewport(bool perspective, const ON_3dPoint& location, const ON_3dPoint& target,
                         const ON_3dVector& up, double lensLength, int width, int height);
// T × Rz × Ry × Rx × S: scaled first, translated last; angles in degrees.
ON_Xform makePlacement(const ON_3dVector& translate, double rotateXDegrees, double rotateYDegrees,
                       double rotateZDegrees, double scale);
// A name-based id: the same kind and name always give the same id.
ON_UUID deterministicId(std::wstring_view kind, std::wstring_view name);
// The render mesh of geometry (boxes and spheres tessellated, meshes copied with normals made);
// an empty mesh for curves, points and references.
ON_Mesh meshOf(const Geometry& geometry);

class DocumentBuilder {
 public:
  DocumentBuilder();
  ~DocumentBuilder();
  DocumentBuilder(const DocumentBuilder&) = delete;
  DocumentBuilder& operator=(const DocumentBuilder&) = delete;

  DocumentBuilder& setPathName(std::wstring path);
  DocumentBuilder& setModelUnits(const ON_UnitSystem& units);
  // Documents have the RDK default material unless told otherwise.
  DocumentBuilder& withoutDefaultMaterial();

  // A document starts with layer 0, "Default", as a new document has. A document whose whole
  // layer table is given (as a saved file has it) leaves it out first; it may then name any of
  // its own layers "Default". Only before anything is added.
  DocumentBuilder& withoutDefaultLayer();
  // Adds a layer after the ones there are.
  int addLayer(const LayerSpec& spec);
  int addMaterial(const MaterialSpec& spec);
  int addTextureMapping(const MappingSpec& spec);
  int addGroup(const std::wstring& name, bool hidden = false, ON_UUID id = ON_nil_uuid);
  int addBlock(const std::wstring& name, ON_UUID id = ON_nil_uuid);
  // An object in the model, or (definition >= 0) geometry of that block definition.
  CRhinoObject& addObject(const ObjectSpec& spec, int definition = -1);
  CRhinoLight& addLight(const LightSpec& spec);
  int addNamedView(const ViewSpec& spec);
  // Gives the document a view and makes it the active one.
  CRhinoView& setActiveView(const ViewSpec& spec);

  CRhinoDoc& document() { return *m_doc; }
  // The finished document; the builder is empty afterwards.
  std::unique_ptr<CRhinoDoc> finish();

 private:
  friend class DocumentEditor;
  // Adds to a document that exists (the editor's additions); owns nothing.
  explicit DocumentBuilder(CRhinoDoc& doc);
  static unsigned int nextObjectSerial();
  ON_UUID idFor(const ON_UUID& given, std::wstring_view kind, const std::wstring& name);

  std::unique_ptr<CRhinoDoc> m_owned;
  CRhinoDoc* m_doc;
  std::unordered_set<ON_UUID> m_ids;
};

}  // namespace rhino_standin
