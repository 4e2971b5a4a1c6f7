/*
 * Draws a copy of a view's active viewport through a new Rendered-mode pipeline into a 24-bit
 * bitmap. The display attributes hide everything but the shaded geometry. The bitmap is then
 * shrunk and written to a file. The user's viewport and the Rendered mode's stored attributes are
 * both copied before any change, so neither is touched.
 */
#include "common/zarvoViewThumbnail.h"

#include <memory>

namespace {

constexpr int kThumbnailSize = 256;
constexpr int kFilteredResize = 1;

// A preview shows the model only: no grid, axes, wires, helpers or selection colours.
CDisplayPipelineAttributes previewAttributes(const CDisplayPipelineAttributes& rendered) {
  CDisplayPipelineAttributes attributes = rendered;
  attributes.m_bShowGrid = false;
  attributes.m_bShowGridAxes = false;
  attributes.m_bShowWorldAxes = false;
  attributes.m_bShowCPlaneAxes = false;
  attributes.m_bUseDocumentGrid = false;
  attributes.m_bShowCurves = false;
  attributes.m_bShowPoints = false;
  attributes.m_bShowLights = false;
  attributes.m_bShowAnnotations = false;
  attributes.m_bShowClippingPlanes = false;
  attributes.m_bShowSurfaceEdges = false;
  attributes.m_bShowIsoCurves = false;
  attributes.m_bShowMeshWires = false;
  attributes.m_bCastShadows = false;
  attributes.m_bHighlightSelection = false;
  attributes.m_bShowLockedObjects = false;
  attributes.m_bShadeSurface = true;
  attributes.m_nBackgroundStyle = 1;
  attributes.m_nAntialiasLevel = 4;
  return attributes;
}

}  // namespace

bool renderViewToDib(const CRhinoView& view, const RhinoClientRect& rect, CRhinoDib& dib) {
  const CDisplayPipelineAttributes* rendered = CRhinoDisplayAttrsMgr::FindDisplayAttrs(ON_StandardDisplayModeId::Rendered);
  // Without a Rendered display mode, nothing can be drawn.
  if (rendered == nullptr) return false;
  CRhinoViewport viewport;
  // The copy takes the view's camera and settings; the display mode and screen size are then
  // changed on the copy alone.
  viewport.CopyFrom(view.ActiveViewport(), true);
  viewport.SetDisplayMode(ON_StandardDisplayModeId::Rendered);
  // Sized to the client rectangle, so the drawing fills the bitmap created below at the same width
  // and height.
  viewport.SetScreenSize(rect.Width(), rect.Height(), false);
  // Declared after the viewport so it is destroyed first, while the viewport still holds it.
  const std::unique_ptr<CRhinoDisplayPipeline> pipeline(CreateDisplayPipeline(rendered->Pipeline()));
  if (!pipeline) return false;
  viewport.AttachPipeline(pipeline.get());
  if (!dib.CreateDib(rect.Width(), rect.Height(), 24, true)) return false;
  return pipeline->DrawToDib(dib, rect.Width(), rect.Height(), previewAttributes(*rendered));
}

bool captureViewThumbnail(const CRhinoView& view, const wchar_t* path) {
  RhinoClientRect rect;
  view.GetClientRect(rect);
  CRhinoDib dib;
  if (!renderViewToDib(view, rect, dib)) return false;
  // Both sides are set to kThumbnailSize, so the stored picture is square whatever the view's
  // shape.
  dib.Resize(ON_2iSize(kThumbnailSize, kThumbnailSize), kFilteredResize);
  dib.WriteToFile(path, 0);
  return true;
}
