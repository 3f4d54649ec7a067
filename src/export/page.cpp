/*
 * Measures texts set in the plan's monospaced font and tests or clips page segments against boxes.
 * The test and the clip share one Liang-Barsky pass that yields the entry and exit parameters, so
 * both agree on what counts as inside, edges included.
 */
#include "export/page.h"

#include <algorithm>

namespace geo {

double TextWidth(std::string_view text, double size) {
  // A character of a UTF-8 text is one lead byte and its continuation bytes.
  size_t characters = 0;
  for (char c : text) {
    // Only continuation bytes match 10xxxxxx, so a two-byte letter counts once: "aș" is three
    // bytes but two characters, and at 2 mm it is 2 × 2 × 1229/2048 ≈ 2.40 mm wide.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return kAdvance * size * static_cast<double>(characters);
}

PageRect HorizontalTextBox(PagePoint baseline, double width, double size) {
  return {baseline.x, baseline.y - kAscent * size, baseline.x + width, baseline.y + kDescent * size};
}

namespace {

// Liang-Barsky: the parameters t0 <= t1 of ab inside r; false when none.
bool ClipParameters(PagePoint a, PagePoint b, const PageRect& r, double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - r.left, r.right - a.x, a.y - r.top, r.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    // A zero p means the segment runs parallel to that edge, so it lies wholly outside that edge
    // when q is negative and wholly inside it otherwise.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // Where p is negative the line enters across that edge, so the entry parameter can only rise;
    // otherwise it leaves there and the exit parameter can only fall.
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

bool SegmentMeetsBox(PagePoint a, PagePoint b, const PageRect& r) {
  double t0, t1;
  return ClipParameters(a, b, r, t0, t1);
}

bool ClipSegment(PagePoint& a, PagePoint& b, const PageRect& r) {
  double t0, t1;
  if (!ClipParameters(a, b, r, t0, t1)) return false;
  // a is overwritten first, so b must be computed from the saved start and the original direction.
  const PagePoint from = a;
  const double dx = b.x - a.x, dy = b.y - a.y;
  if (t0 > 0) a = {from.x + t0 * dx, from.y + t0 * dy};
  if (t1 < 1) b = {from.x + t1 * dx, from.y + t1 * dy};
  return true;
}

}  // namespace geo
