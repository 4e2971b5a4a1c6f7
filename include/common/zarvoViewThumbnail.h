// A small picture of a view for the archive's preview: the view drawn in the Rendered display
// mode, shrunk to 256 x 256 and written as a PNG file.
#pragma once

#include "rhino/rhino_view.h"

// True when the view was drawn; a view that cannot be drawn writes nothing. The file write's own
// outcome is not part of the answer: the preview is a nicety, never a reason to fail an export.
bool captureViewThumbnail(const CRhinoView& view, const wchar_t* path);

// Draws the view into the bitmap at the rectangle's size in the Rendered mode, on a viewport copy
// of its own, so the user's view is left exactly as it was.
bool renderViewToDib(const CRhinoView& view, const RhinoClientRect& rect, CRhinoDib& dib);
