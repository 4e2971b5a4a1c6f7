// Views, viewports and the display: what the user looks through, and the capture of a view into
// an image. Captures are drawn by a small software renderer: the view's render meshes, flat
// shaded in their render material's colour, over the viewport background.
#pragma once

#include <memory>
#include <string>

#include "rhino/on_point.h"
#include "rhino/on_string.h"
#include "rhino/on_uuid.h"
#include "rhino/on_viewport.h"

class CRhinoDoc;
class CRhinoDisplayPipeline;
namespace rhino_standin {
class Image;
class DocumentEditor;
class DocumentBuilder;
}  // namespace rhino_standin

// The ids of the host's standard display modes.
class ON_StandardDisplayModeId {
 public:
  static const ON_UUID Wireframe;
  static const ON_UUID Shaded;
  static const ON_UUID Rendered;
};

class CRhinoViewport {
 public:
  CRhinoViewport() = default;
  CRhinoViewport(const CRhinoViewport&) = delete;
  CRhinoViewport& operator=(const CRhinoViewport&) = delete;
  ~CRhinoViewport();

  const ON_Viewport& VP() const { return m_vp; }
  bool SetVP(const ON_Viewport& vp, bool bMarkModified = true);
  const ON_wString& Name() const { return m_name; }
  void SetName(const wchar_t* name) { m_name = ON_wString(name); }
  CRhinoDoc* Document() const { return m_doc; }
  // Takes the other viewport's camera, name, display mode and document.
  bool CopyFrom(const CRhinoViewport& other, bool bCopyDisplayModeAndSettings = true);
  bool SetDisplayMode(const ON_UUID& displayModeId);
  const ON_UUID& DisplayModeId() const { return m_displayMode; }
  // Sets the screen port (and, with bAdjustFrustum, the frustum's aspect to match).
  bool SetScreenSize(int width, int height, bool bAdjustFrustum = true);
  int ScreenWidth() const { return m_width; }
  int ScreenHeight() const { return m_height; }
  // The viewport takes the pipeline for drawing; the caller keeps owning it.
  bool AttachPipeline(CRhinoDisplayPipeline* pipeline);
  CRhinoDisplayPipeline* Pipeline() const { return m_pipeline; }

 private:
  friend class CRhinoView;
  friend class CRhinoDisplayPipeline;
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  ON_Viewport m_vp;
  ON_wString m_name;
  ON_UUID m_displayMode = ON_StandardDisplayModeId::Shaded;
  CRhinoDoc* m_doc = nullptr;
  int m_width = 800, m_height = 600;
  CRhinoDisplayPipeline* m_pipeline = nullptr;
};

// A client rectangle, as the window's GetClientRect gives it.
struct RhinoClientRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

class CRhinoView {
 public:
  explicit CRhinoView(CRhinoDoc& doc);
  CRhinoView(const CRhinoView&) = delete;
  CRhinoView& operator=(const CRhinoView&) = delete;

  CRhinoDoc* GetDocument() const { return m_viewport.m_doc; }
  CRhinoViewport& ActiveViewport() { return m_viewport; }
  const CRhinoViewport& ActiveViewport() const { return m_viewport; }
  CRhinoViewport& Viewport() { return m_viewport; }
  const CRhinoViewport& Viewport() const { return m_viewport; }
  // The window's client area: (0, 0) to the view's size. Works with any rectangle type that has
  // left, top, right and bottom members (the MFC rectangle among them).
  template <class Rect>
  void GetClientRect(Rect& rect) const {
    rect.left = 0;
    rect.top = 0;
    rect.right = m_viewport.m_width;
    rect.bottom = m_viewport.m_height;
  }
  void GetClientRect(RhinoClientRect& rect) const { GetClientRect<RhinoClientRect>(rect); }

 private:
  CRhinoViewport m_viewport;
};

// Display attributes: how a display mode draws. The flags are honoured by the capture where they
// matter to it (meshes are always drawn; the others select extras).
class CDisplayPipelineAttributes {
 public:
  ON_UUID Id() const { return m_id; }
  const ON_wString& Name() const { return m_name; }
  // The class of pipeline that draws this mode.
  const ON_UUID& Pipeline() const { return m_pipelineClass; }

  ON_UUID m_id = ON_nil_uuid;
  ON_wString m_name;
  ON_UUID m_pipelineClass = ON_nil_uuid;
  bool m_bShadeSurface = true;
  bool m_bShowGrid = true;
  bool m_bShowGridAxes = true;
  bool m_bShowWorldAxes = true;
  bool m_bShowCurves = true;
  bool m_bShowPoints = true;
  bool m_bShowLights = false;
  bool m_bShowAnnotations = true;
  bool m_bShowClippingPlanes = true;
  bool m_bShowSurfaceEdges = false;
  bool m_bShowIsoCurves = false;
  bool m_bShowMeshWires = false;
  bool m_bCastShadows = true;
  bool m_bUseDocumentGrid = true;
  bool m_bShowCPlaneAxes = true;
  bool m_bShowTextures = true;
  bool m_bHighlightSelection = true;
  bool m_bShowLockedObjects = true;
  int m_nBackgroundStyle = 0;
  int m_nAntialiasLevel = 0;
};

class CRhinoDisplayAttrsMgr {
 public:
  // The attributes of a standard display mode; null for an unknown id.
  static const CDisplayPipelineAttributes* FindDisplayAttrs(const ON_UUID& displayModeId);
};

// A 24-bit device-independent bitmap.
class CRhinoDib {
 public:
  CRhinoDib();
  ~CRhinoDib();
  CRhinoDib(const CRhinoDib&) = delete;
  CRhinoDib& operator=(const CRhinoDib&) = delete;

  // Only 24 and 32 bits per pixel are made; the pixels start black.
  bool CreateDib(int width, int height, int colorDepth, bool bZeroPaletteOrNoPalette = true);
  int Width() const;
  int Height() const;
  bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
  // algorithm: 0 nearest, anything else filtered.
  bool Resize(const ON_2iSize& size, int algorithm = 1);
  // Writes a PNG (the only format this host writes, whatever the extension says); quality is
  // accepted for the signature.
  bool WriteToFile(const wchar_t* path, int quality = 0) const;
  // Red, green, blue of a pixel, (0, 0) the top left.
  bool GetPixel(int x, int y, unsigned char& r, unsigned char& g, unsigned char& b) const;

  // The host's own access to the pixels.
  const rhino_standin::Image& image() const { return *m_image; }
  void setImage(rhino_standin::Image image);

 private:
  std::unique_ptr<rhino_standin::Image> m_image;
};

class CRhinoDisplayPipeline {
 public:
  explicit CRhinoDisplayPipeline(const ON_UUID& pipelineClass) : m_class(pipelineClass) {}
  // Detaches from its viewport: either may go first.
  virtual ~CRhinoDisplayPipeline();
  const ON_UUID& PipelineClass() const { return m_class; }
  CRhinoViewport* Viewport() const { return m_viewport; }
  // Draws the attached viewport's document into the bitmap, which must have been created.
  bool DrawToDib(CRhinoDib& dib, int width, int height, const CDisplayPipelineAttributes& attributes);

 private:
  friend class CRhinoViewport;
  ON_UUID m_class;
  CRhinoViewport* m_viewport = nullptr;
};

// A pipeline of the class the attributes name; null for an unknown class. The caller deletes it.
CRhinoDisplayPipeline* CreateDisplayPipeline(const ON_UUID& pipelineClass);

namespace rhino_standin {
// Failure points of the capture chain, for tests of the callers' error paths.
struct DisplayFailures {
  bool noRenderedAttributes = false;
  bool noPipeline = false;
  bool dibFails = false;
  bool drawFails = false;
};
void setDisplayFailures(const DisplayFailures& failures);
}  // namespace rhino_standin
