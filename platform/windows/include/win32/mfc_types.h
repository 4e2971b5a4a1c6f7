// MFC's small geometry classes over the Windows records.
#pragma once

#include "win32/winuser.h"

// Takes its members and layout from POINT, so a CPoint can be passed wherever a POINT is expected.
class CPoint : public POINT {
 public:
  CPoint() = default;
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

class CSize : public SIZE {
 public:
  CSize() = default;
  CSize(int width, int height) : SIZE{width, height} {}
  bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

class CRect : public RECT {
 public:
  CRect() = default;
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT: MFC converts implicitly
  // Edges are not normalized, so this can be negative: left 10, right 4 gives -6.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division truncates toward zero: edges 1 and 4 give 2, edges -3 and 0 give -1.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // A zero or negative width or height counts as empty, e.g. CRect(0, 0, 0, 5).
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  // Lets a CRect be handed straight to calls taking LPRECT, such as CWnd::GetWindowRect.
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  // Compares edges, not emptiness: two empty rectangles at different places are unequal.
  bool operator==(const CRect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
};
