#include "export/labels.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace geo {

namespace {

// Gaps between a symbol and its label's box, mm: the first two read as the
// point's own; from the third on a leader line shows whose it is.
constexpr double kGaps[] = {0.5, 1.5, 3.0, 5.0, 7.5, 10.0};
constexpr size_t kFirstLeaderGap = 2;
// Space kept between a label and anything else, and inside the map's edge.
constexpr double kClearance = 0.2;
constexpr double kEdge = 0.5;

// Directions on the page (y down), in order of preference: east, north-east,
// south-east, west, north-west, south-west, north, south; then, further out,
// the eight between them.
struct Direction {
  double x;
  double y;
};
const std::vector<Direction>& Directions() {
  static const std::vector<Direction> directions = [] {
    const double r = std::sqrt(0.5);
    const double c = std::cos(M_PI / 8), s = std::sin(M_PI / 8);
    return std::vector<Direction>{{1, 0},  {r, -r}, {r, r},  {-1, 0}, {-r, -r}, {-r, r}, {0, -1}, {0, 1},
                                  {c, -s}, {c, s},  {-c, -s}, {-c, s}, {s, -c},  {-s, -c}, {s, c}, {-s, c}};
  }();
  return directions;
}

double OverlapArea(const PageRect& a, const PageRect& b) {
  const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The point of r nearest to p.
PagePoint Nearest(const PageRect& r, PagePoint p) {
  return {std::clamp(p.x, r.left, r.right), std::clamp(p.y, r.top, r.bottom)};
}

}  // namespace

// What is on the map already, by cells, so that a label looks only at its
// neighbourhood: boxes it must keep off, leader lines it must not cross, and
// lines it had better not cross.
struct LabelPlacer::Grid {
  using Segment = std::pair<PagePoint, PagePoint>;

  Grid(const PageRect& area, size_t items)
      : area(area),
        cell(std::clamp(std::sqrt(area.Width() * area.Height() / static_cast<double>(std::max<size_t>(items, 1))),
                        2.0, 8.0)),
        columns(Count(area.Width())),
        rows(Count(area.Height())),
        boxCells(static_cast<size_t>(columns * rows)),
        leaderCells(static_cast<size_t>(columns * rows)),
        lineCells(static_cast<size_t>(columns * rows)) {}

  int64_t Count(double length) const { return std::max<int64_t>(1, static_cast<int64_t>(length / cell) + 1); }
  int64_t Column(double x) const {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((x - area.left) / cell)), 0, columns - 1);
  }
  int64_t Row(double y) const {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((y - area.top) / cell)), 0, rows - 1);
  }
  template <class F>
  void ForCells(const PageRect& r, F f) const {
    for (int64_t row = Row(r.top); row <= Row(r.bottom); ++row) {
      for (int64_t col = Column(r.left); col <= Column(r.right); ++col) f(static_cast<size_t>(row * columns + col));
    }
  }
  static PageRect Bounds(const Segment& s) {
    return {std::min(s.first.x, s.second.x), std::min(s.first.y, s.second.y), std::max(s.first.x, s.second.x),
            std::max(s.first.y, s.second.y)};
  }
  // Segments go into every cell of their bounding box: a few too many for a
  // long diagonal, each checked exactly when asked.
  static void Add(std::vector<Segment>& list, std::vector<std::vector<int32_t>>& cells, const Grid& g,
                  const Segment& s) {
    const int32_t index = static_cast<int32_t>(list.size());
    list.push_back(s);
    g.ForCells(Bounds(s), [&](size_t c) { cells[c].push_back(index); });
  }
  // Calls f once for each item in the cells r touches, until f says stop.
  template <class F>
  void Visit(const PageRect& r, const std::vector<std::vector<int32_t>>& cells, std::vector<uint32_t>& seen, F f) {
    ++epoch;
    bool going = true;
    ForCells(r, [&](size_t c) {
      for (size_t n = 0; going && n < cells[c].size(); ++n) {
        const size_t k = static_cast<size_t>(cells[c][n]);
        if (seen.size() <= k) seen.resize(k + 1, 0);
        if (seen[k] == epoch) continue;
        seen[k] = epoch;
        going = f(k);
      }
    });
  }

  void AddBox(const PageRect& b) {
    const int32_t index = static_cast<int32_t>(boxes.size());
    boxes.push_back(b);
    ForCells(b, [&](size_t c) { boxCells[c].push_back(index); });
  }
  double BoxOverlap(const PageRect& r) {
    double sum = 0;
    Visit(r, boxCells, boxSeen, [&](size_t i) {
      sum += OverlapArea(r, boxes[i]);
      return true;
    });
    return sum;
  }
  bool BoxMeets(const PageRect& r) {
    bool meets = false;
    Visit(r, boxCells, boxSeen, [&](size_t i) {
      meets = r.Overlaps(boxes[i]);
      return !meets;
    });
    return meets;
  }
  bool SegmentMeetsBoxes(const Segment& s) {
    bool meets = false;
    Visit(Bounds(s), boxCells, boxSeen, [&](size_t i) {
      meets = SegmentMeetsBox(s.first, s.second, boxes[i]);
      return !meets;
    });
    return meets;
  }
  bool LeaderMeets(const PageRect& r) {
    bool meets = false;
    Visit(r, leaderCells, leaderSeen, [&](size_t i) {
      meets = SegmentMeetsBox(leaders[i].first, leaders[i].second, r);
      return !meets;
    });
    return meets;
  }
  bool LeaderCrosses(const Segment& s) {
    bool crosses = false;
    Visit(Bounds(s), leaderCells, leaderSeen, [&](size_t i) {
      crosses = SegmentsCross(s, leaders[i]);
      return !crosses;
    });
    return crosses;
  }
  // How many lines meet r, counted up to limit: where lines crowd, a few
  // tell as much as all.
  int32_t LinesMeeting(const PageRect& r, int32_t limit) {
    int32_t count = 0;
    Visit(r, lineCells, lineSeen, [&](size_t i) {
      if (SegmentMeetsBox(lines[i].first, lines[i].second, r)) ++count;
      return count < limit;
    });
    return count;
  }
  static bool SegmentsCross(const Segment& a, const Segment& b) {
    const auto side = [](PagePoint p, PagePoint q, PagePoint r) {
      return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    const double d1 = side(a.first, a.second, b.first), d2 = side(a.first, a.second, b.second);
    const double d3 = side(b.first, b.second, a.first), d4 = side(b.first, b.second, a.second);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
  }

  PageRect area;
  double cell;
  int64_t columns;
  int64_t rows;
  std::vector<PageRect> boxes;
  std::vector<Segment> leaders;
  std::vector<Segment> lines;
  std::vector<std::vector<int32_t>> boxCells;
  std::vector<std::vector<int32_t>> leaderCells;
  std::vector<std::vector<int32_t>> lineCells;
  std::vector<uint32_t> boxSeen;
  std::vector<uint32_t> leaderSeen;
  std::vector<uint32_t> lineSeen;
  uint32_t epoch = 0;
};

LabelPlacer::LabelPlacer(const PageRect& map, size_t items) : map_(map), grid_(std::make_unique<Grid>(map, items)) {}

LabelPlacer::~LabelPlacer() = default;

void LabelPlacer::Reserve(const PageRect& box) { grid_->AddBox(box); }

void LabelPlacer::AddLine(PagePoint a, PagePoint b) { Grid::Add(grid_->lines, grid_->lineCells, *grid_, {a, b}); }

// Tries the places around the point, nearest first; takes the free one that
// crosses fewest lines, a nearer ring weighing more than a few crossings.
// With force, a place is taken even where none is free: the one that
// overlaps least.
bool LabelPlacer::TryPlace(const LabelPoint& p, const std::string& text, double size, bool force, Label& label) {
  Grid& g = *grid_;
  const double width = TextWidth(text, size);
  const double height = (kAscent + kDescent) * size;
  const PageRect inside = map_.Grown(-kEdge);
  const std::vector<Direction>& directions = Directions();
  double bestCost = 0;
  bool found = false;
  for (size_t ring = 0; ring < std::size(kGaps); ++ring) {
    // The nearer rings look in the eight main directions only.
    const size_t count = ring < kFirstLeaderGap ? 8 : directions.size();
    for (size_t k = 0; k < count; ++k) {
      const Direction u = directions[k];
      const double ax = std::fabs(u.x), ay = std::fabs(u.y);
      // The box stands beyond the line across u that clears the symbol's
      // box by the gap.
      const double symbolEdge = p.reach * (ax + ay);
      const double t = symbolEdge + kGaps[ring] + ax * width / 2 + ay * height / 2;
      const PagePoint centre{p.at.x + u.x * t, p.at.y + u.y * t};
      const PagePoint baseline{centre.x - width / 2, centre.y + height / 2 - kDescent * size};
      const PageRect box = HorizontalTextBox(baseline, width, size);
      const PageRect padded = box.Grown(kClearance);
      const bool leader = ring >= kFirstLeaderGap;
      const PagePoint from{p.at.x + u.x * symbolEdge, p.at.y + u.y * symbolEdge};
      const PagePoint to = Nearest(box, p.at);
      const double preference = 100.0 * static_cast<double>(ring) + static_cast<double>(k);
      double cost = preference + 8.0 * g.LinesMeeting(box, 3);
      bool free = inside.Contains(box) && !g.BoxMeets(padded) && !g.LeaderMeets(padded);
      if (free && leader) {
        // The leader, a hair short of both ends, meets no box and no other
        // leader.
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        const double dx = (to.x - from.x) / length * 0.05, dy = (to.y - from.y) / length * 0.05;
        const Grid::Segment inner{{from.x + dx, from.y + dy}, {to.x - dx, to.y - dy}};
        free = !g.SegmentMeetsBoxes(inner) && !g.LeaderCrosses(inner);
      }
      if (!free) {
        if (!force) continue;
        cost += (inside.Contains(box) ? 0.0 : 1e9) + 1e6 * g.BoxOverlap(padded) + 1e5;
      }
      if (!found || cost < bestCost) {
        found = true;
        bestCost = cost;
        label.text = text;
        label.baseline = baseline;
        label.size = size;
        label.leader = leader;
        label.leaderFrom = from;
        label.leaderTo = to;
        label.clear = free;
      }
    }
    // A free place crossing nothing: no farther ring does better.
    if (found && label.clear && bestCost < 100.0 * static_cast<double>(ring + 1)) break;
  }
  if (!found) return false;
  g.AddBox(HorizontalTextBox(label.baseline, width, size));
  if (label.leader) Grid::Add(g.leaders, g.leaderCells, g, {label.leaderFrom, label.leaderTo});
  return true;
}

std::vector<Label> LabelPlacer::Place(const std::vector<LabelPoint>& points, double size) {
  std::vector<Label> labels(points.size());
  // The most crowded points choose first, while their neighbourhood is free.
  std::vector<int32_t> crowd(points.size(), 0);
  {
    Grid near(map_, points.size());
    for (const LabelPoint& p : points) near.AddBox({p.at.x, p.at.y, p.at.x, p.at.y});
    constexpr double kNear = 6.0;
    for (size_t i = 0; i < points.size(); ++i) {
      const PagePoint c = points[i].at;
      near.Visit({c.x - kNear, c.y - kNear, c.x + kNear, c.y + kNear}, near.boxCells, near.boxSeen, [&](size_t j) {
        if (std::hypot(points[j].at.x - c.x, points[j].at.y - c.y) <= kNear) ++crowd[i];
        return true;
      });
    }
  }
  std::vector<size_t> order(points.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return crowd[a] > crowd[b]; });

  std::vector<size_t> unplaced;
  for (size_t i : order) {
    if (!TryPlace(points[i], points[i].name, size, false, labels[i])) unplaced.push_back(i);
  }
  // Numbers in the order of the points, so that the list reads in it.
  std::sort(unplaced.begin(), unplaced.end());
  int32_t number = 0;
  for (size_t i : unplaced) {
    Label& label = labels[i];
    label.numbered = true;
    label.number = ++number;
    const std::string text = std::to_string(number);
    if (!TryPlace(points[i], text, size, false, label)) TryPlace(points[i], text, size, true, label);
  }
  return labels;
}

}  // namespace geo
