/*
 * Implements the host's viewport, view, display pipeline, display-mode table and bitmap over the
 * software renderer. A viewport and its pipeline point at each other: AttachPipeline sets both
 * links, and each destructor clears the other side's link only while it still points back.
 * DrawToDib turns the attached viewport's document into flat-coloured triangles, recursing through
 * block instances, and builds a camera from the viewport's view. It then replaces the bitmap's
 * image with the rendered picture. Flags set through setDisplayFailures make attribute lookup,
 * pipeline creation, bitmap creation or drawing fail on request.
 */
#include "rhino/rhino_view.h"

#include <atomic>
#include <mutex>

#include "rhino/rdk_material.h"
#include "rhino/rdk_render_meshes.h"
#include "rhino/rhino_doc.h"
#include "rhino_image.h"
#include "rhino_raster.h"

const ON_UUID ON_StandardDisplayModeId::Wireframe = ON_UuidFromString("1C9C8E5A-0B1B-4E3C-9E6F-2A7D4B5C6D01");
const ON_UUID ON_StandardDisplayModeId::Shaded = ON_UuidFromString("1C9C8E5A-0B1B-4E3C-9E6F-2A7D4B5C6D02");
const ON_UUID ON_StandardDisplayModeId::Rendered = ON_UuidFromString("1C9C8E5A-0B1B-4E3C-9E6F-2A7D4B5C6D03");

namespace {
// The one pipeline class the host has: the software renderer.
const ON_UUID kSoftwarePipeline = ON_UuidFromString("5E2F7A10-6C3B-4D8E-A1F2-9B0C1D2E3F40");

// failures() returns a copy taken under this lock, so readers never see a half-written flag set.
std::mutex gFailuresMutex;
rhino_standin::DisplayFailures gFailures;
rhino_standin::DisplayFailures failures() {
  std::lock_guard lock(gFailuresMutex);
  return gFailures;
}

// Built once on first use: three modes on the one software pipeline class, where only Wireframe
// turns off surface shading. The returned pointer refers into that static vector; any other id
// gives nullptr.
const CDisplayPipelineAttributes* standardAttributes(const ON_UUID& id) {
  static const std::vector<CDisplayPipelineAttributes> modes = [] {
    std::vector<CDisplayPipelineAttributes> all(3);
    const ON_UUID ids[] = {ON_StandardDisplayModeId::Wireframe, ON_StandardDisplayModeId::Shaded,
                           ON_StandardDisplayModeId::Rendered};
    const wchar_t* names[] = {L"Wireframe", L"Shaded", L"Rendered"};
    for (int i = 0; i < 3; ++i) {
      all[static_cast<std::size_t>(i)].m_id = ids[i];
      all[static_cast<std::size_t>(i)].m_name = ON_wString(names[i]);
      all[static_cast<std::size_t>(i)].m_pipelineClass = kSoftwarePipeline;
    }
    all[0].m_bShadeSurface = false;
    return all;
  }();
  for (const auto& mode : modes)
    if (mode.m_id == id) return &mode;
  return nullptr;
}

// Light grey (200,200,200) unless the object has an RDK material. In that case its physically
// based base colour is used, or else its diffuse colour.
rhino_standin::Rgb colourOf(const CRhinoObject& object) {
  ON_Color c(200, 200, 200);
  if (const CRhRdkMaterial* material = object.ObjectRdkMaterial(ON_COMPONENT_INDEX(), ON_nil_uuid)) {
    const ON_Material plain = material->ToOnMaterial();
    c = plain.IsPhysicallyBased() ? plain.PhysicallyBased()->BaseColor().ToColor() : plain.Diffuse();
  }
  return {static_cast<std::uint8_t>(c.Red()), static_cast<std::uint8_t>(c.Green()),
          static_cast<std::uint8_t>(c.Blue())};
}

// Emits one triangle per triangle face and two per quad. The identity test skips the per-vertex
// transform when nothing moves.
void addMesh(const ON_Mesh& mesh, const ON_Xform& xform, rhino_standin::Rgb colour,
             std::vector<rhino_standin::RasterTriangle>& out) {
  const bool identity = xform.IsIdentity();
  const auto corner = [&](int vi) {
    ON_3dPoint p = mesh.Vertex(vi);
    if (!identity) p.Transform(xform);
    return p;
  };
  for (const ON_MeshFace& f : mesh.m_F) {
    // Drops faces whose first or fourth index is negative, or any of whose indices is past the
    // vertex count.
    if (f.vi[0] < 0 || f.vi[3] < 0 || f.vi[0] >= mesh.VertexCount() || f.vi[1] >= mesh.VertexCount() ||
        f.vi[2] >= mesh.VertexCount() || f.vi[3] >= mesh.VertexCount())
      continue;
    out.push_back({{corner(f.vi[0]), corner(f.vi[1]), corner(f.vi[2])}, colour});
    // A quad is split along the 0–2 diagonal into (0,1,2) and (0,2,3).
    if (f.IsQuad()) out.push_back({{corner(f.vi[0]), corner(f.vi[2]), corner(f.vi[3])}, colour});
  }
}

constexpr int kMaxNesting = 32;

void addObject(const CRhinoObject& object, const ON_Xform& xform, int depth,
               std::vector<rhino_standin::RasterTriangle>& out) {
  // Instance parts pass this check too, so a hidden part inside a visible block is skipped. Depth
  // beyond kMaxNesting stops self-containing definitions.
  if (depth > kMaxNesting || object.IsDeleted() || !object.IsVisible()) return;
  if (!object.ObjectLayer().ModelIsVisible()) return;
  // When custom render meshes are returned, they replace the object's own geometry, and each
  // entry's instance transform is applied after the caller's. A null result falls through to the
  // cases below.
  if (object.HasCustomRenderMeshes(ON::render_mesh)) {
    if (auto meshes = object.RenderMeshes(ON::render_mesh, nullptr, CRhRdkObjectAncestry())) {
      for (const auto& entry : *meshes) {
        if (!entry || !entry->Mesh()) continue;
        addMesh(*entry->Mesh(), xform * entry->InstanceTransform(), colourOf(object), out);
      }
      return;
    }
  }
  // A block instance adds no meshes itself. Its definition's objects are drawn one level deeper,
  // with the instance transform appended.
  if (const auto* reference = CRhinoInstanceObject::Cast(&object)) {
    const CRhinoInstanceDefinition* definition = reference->InstanceDefinition();
    if (definition == nullptr) return;
    for (int i = 0; i < definition->ObjectCount(); ++i)
      if (const CRhinoObject* part = definition->Object(i))
        addObject(*part, xform * reference->InstanceXform(), depth + 1, out);
    return;
  }
  ON_SimpleArray<const ON_Mesh*> meshes;
  object.GetMeshes(ON::render_mesh, meshes);
  // An object with no render meshes still shows through its source mesh, if it has one.
  if (meshes.Count() == 0 && object.SourceMesh() != nullptr) meshes.Append(object.SourceMesh());
  for (const ON_Mesh* mesh : meshes) addMesh(*mesh, xform, colourOf(object), out);
}
}  // namespace

namespace rhino_standin {
void setDisplayFailures(const DisplayFailures& f) {
  std::lock_guard lock(gFailuresMutex);
  gFailures = f;
}
}  // namespace rhino_standin

// Only clears the pipeline's link if it still names this viewport, so a pipeline attached
// elsewhere keeps its link.
CRhinoViewport::~CRhinoViewport() {
  if (m_pipeline && m_pipeline->m_viewport == this) m_pipeline->m_viewport = nullptr;
}

bool CRhinoViewport::SetVP(const ON_Viewport& vp, bool) {
  m_vp = vp;
  return true;
}

// The pipeline link is never copied, so this call cannot make two viewports claim one pipeline.
bool CRhinoViewport::CopyFrom(const CRhinoViewport& other, bool bCopyDisplayModeAndSettings) {
  m_vp = other.m_vp;
  m_name = other.m_name;
  m_doc = other.m_doc;
  m_width = other.m_width;
  m_height = other.m_height;
  if (bCopyDisplayModeAndSettings) m_displayMode = other.m_displayMode;
  return true;
}

bool CRhinoViewport::SetDisplayMode(const ON_UUID& displayModeId) {
  if (standardAttributes(displayModeId) == nullptr) return false;
  m_displayMode = displayModeId;
  return true;
}

// Zero or negative sizes change nothing. With bAdjustFrustum set, an 800 by 600 screen sets the
// frustum aspect to 1.333.
bool CRhinoViewport::SetScreenSize(int width, int height, bool bAdjustFrustum) {
  if (width <= 0 || height <= 0) return false;
  m_width = width;
  m_height = height;
  m_vp.SetScreenPort(0, width, height, 0);
  if (bAdjustFrustum) m_vp.SetFrustumAspect(static_cast<double>(width) / height);
  return true;
}

// Detaches the old pipeline first. Passing nullptr only detaches and returns false.
bool CRhinoViewport::AttachPipeline(CRhinoDisplayPipeline* pipeline) {
  if (m_pipeline && m_pipeline->m_viewport == this) m_pipeline->m_viewport = nullptr;
  m_pipeline = pipeline;
  if (pipeline) pipeline->m_viewport = this;
  return pipeline != nullptr;
}

CRhinoDisplayPipeline::~CRhinoDisplayPipeline() {
  if (m_viewport && m_viewport->m_pipeline == this) m_viewport->m_pipeline = nullptr;
}

CRhinoView::CRhinoView(CRhinoDoc& doc) {
  m_viewport.m_doc = &doc;
  m_viewport.m_name = ON_wString(L"Perspective");
}

const CDisplayPipelineAttributes* CRhinoDisplayAttrsMgr::FindDisplayAttrs(const ON_UUID& displayModeId) {
  // Of the three modes, only Rendered can be withheld by the failure flags.
  if (displayModeId == ON_StandardDisplayModeId::Rendered && failures().noRenderedAttributes) return nullptr;
  return standardAttributes(displayModeId);
}

CRhinoDisplayPipeline* CreateDisplayPipeline(const ON_UUID& pipelineClass) {
  if (pipelineClass != kSoftwarePipeline || failures().noPipeline) return nullptr;
  return new CRhinoDisplayPipeline(pipelineClass);
}

CRhinoDib::CRhinoDib() : m_image(std::make_unique<rhino_standin::Image>()) {}
CRhinoDib::~CRhinoDib() = default;

bool CRhinoDib::CreateDib(int width, int height, int colorDepth, bool) {
  // Only 24- and 32-bit depths are accepted. Success replaces any previous image.
  if (failures().dibFails || width <= 0 || height <= 0 || (colorDepth != 24 && colorDepth != 32)) return false;
  *m_image = rhino_standin::Image(width, height);
  return true;
}

int CRhinoDib::Width() const { return m_image->width(); }
int CRhinoDib::Height() const { return m_image->height(); }

bool CRhinoDib::Resize(const ON_2iSize& size, int algorithm) {
  if (m_image->empty() || size.cx <= 0 || size.cy <= 0) return false;
  // Algorithm 0 is nearest-neighbour, with output x reading source x*srcW/dstW. Shrinking 100 to
  // 50 wide samples columns 0, 2, 4, and so on.
  if (algorithm == 0) {
    rhino_standin::Image out(size.cx, size.cy);
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x)
        out.at(x, y) = m_image->at(x * m_image->width() / size.cx, y * m_image->height() / size.cy);
    *m_image = std::move(out);
  } else {
    *m_image = m_image->resized(size.cx, size.cy);
  }
  return true;
}

bool CRhinoDib::WriteToFile(const wchar_t* path, int) const {
  if (path == nullptr) return false;
  std::string error;
  return rhino_standin::writePng(*m_image, rhino_standin::toUtf8(path), error);
}

bool CRhinoDib::GetPixel(int x, int y, unsigned char& r, unsigned char& g, unsigned char& b) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
  const rhino_standin::Rgb& p = m_image->at(x, y);
  r = p.r, g = p.g, b = p.b;
  return true;
}

void CRhinoDib::setImage(rhino_standin::Image image) { *m_image = std::move(image); }

bool CRhinoDisplayPipeline::DrawToDib(CRhinoDib& dib, int width, int height, const CDisplayPipelineAttributes&) {
  if (failures().drawFails || m_viewport == nullptr || m_viewport->Document() == nullptr) return false;
  // The bitmap must already have exactly the requested size, for example from CreateDib.
  if (dib.Width() != width || dib.Height() != height || width <= 0 || height <= 0) return false;
  const CRhinoDoc& doc = *m_viewport->Document();
  std::vector<rhino_standin::RasterTriangle> triangles;
  for (int i = 0; i < doc.ObjectCount(); ++i) {
    const CRhinoObject& object = *doc.ObjectAt(i);
    if (!object.IsActiveInDocument() || object.Attributes().m_space != ON::model_space) continue;
    addObject(object, ON_Xform::IdentityTransformation, 0, triangles);
  }
  // rasterize later widens one frustum axis so the picture keeps width/height.
  const ON_Viewport& vp = m_viewport->VP();
  rhino_standin::RasterCamera camera;
  camera.location = vp.CameraLocation();
  camera.direction = vp.CameraDirection();
  camera.up = vp.CameraUp();
  camera.perspective = vp.IsPerspectiveProjection();
  camera.left = vp.FrustumLeft();
  camera.right = vp.FrustumRight();
  camera.bottom = vp.FrustumBottom();
  camera.top = vp.FrustumTop();
  camera.nearDist = vp.FrustumNear();
  camera.farDist = vp.FrustumFar();
  dib.setImage(rhino_standin::rasterize(triangles, camera, width, height));
  return true;
}
