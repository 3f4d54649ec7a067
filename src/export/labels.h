#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/page.h"

namespace geo {

// A point to be labelled: where its symbol stands, how far the symbol
// reaches from it (half its box), and its name.
struct LabelPoint {
  PagePoint at;
  double reach = 0;
  std::string name;
};

// Where a point's label went. A name that finds no legible place beside its
// point is replaced by the point's number in the sheet's list of names.
struct Label {
  bool numbered = false;  // text is the point's number, its name is in the list
  int32_t number = 0;     // from 1, in the order of the points
  std::string text;
  PagePoint baseline;     // the left end of the text's baseline
  double size = 0;        // mm
  // Moved away from its point: a leader line from the symbol's edge to the
  // text's box.
  bool leader = false;
  PagePoint leaderFrom;
  PagePoint leaderTo;
  // False only when not even the number found a free place: then it stands
  // where it overlaps least.
  bool clear = true;
};

// Places labels on a map: each keeps off the symbols, the other labels,
// their leader lines and whatever was reserved, stays inside the map, and
// crosses as few lines (sightings, ellipses) as it can. Nearer places come
// first; from a few millimetres out a label gets a leader line.
class LabelPlacer {
 public:
  LabelPlacer(const PageRect& map, size_t items);
  ~LabelPlacer();
  LabelPlacer(const LabelPlacer&) = delete;
  LabelPlacer& operator=(const LabelPlacer&) = delete;

  // A box no label may touch (a symbol, a text of the frame).
  void Reserve(const PageRect& box);
  // A line a label had better not cross (a sighting, an ellipse's outline).
  void AddLine(PagePoint a, PagePoint b);
  // The labels of the points, in their order.
  std::vector<Label> Place(const std::vector<LabelPoint>& points, double size);

 private:
  struct Grid;
  bool TryPlace(const LabelPoint& p, const std::string& text, double size, bool force, Label& label);
  PageRect map_;
  std::unique_ptr<Grid> grid_;
};

}  // namespace geo
