/*
 * Finds targets sighted more than once from the same station and tests the spread of their
 * directions and horizontal distances against three-sigma limits. FindRepeatedMeasurements groups
 * each station's measurements by target across all its setups and sorts each group. It compares
 * directions either oriented across setups or within each setup, derives the limits, and lets
 * FindFaceDifferences fill the face-left minus face-right fields. WriteRepeatedMeasurements prints
 * a line per target and the flagged count. WriteFaceDifferences then prints the face differences
 * with the collimation and index errors, half their means.
 */
#include "provisional/repeated.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "geodesy/height.h"
#include "geodesy/plane.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/report_text.h"

namespace geo {

namespace {

// One grad is 10000 centesimal seconds (cc).
constexpr double kCcPerGrad = 10000.0;
constexpr double kReadingSigma = 4.0;  // cc
constexpr double kCentring = 0.002;    // m

// Largest minus smallest of directions (grads), each taken within half a
// turn of the first.
double DirectionSpread(const std::vector<double>& values) {
  // Both start at 0 because the first value's offset from itself is 0. For example, 399.9990 and
  // 0.0010 give offsets 0 and 0.0020, a spread of 20 cc rather than nearly a full turn.
  double lo = 0;
  double hi = 0;
  for (double v : values) {
    const double d = WrapHalfTurn(v - values.front());
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  return hi - lo;
}

// The mean of directions near each other (grads), taken about the first.
double MeanDirection(const std::vector<double>& values) {
  // Expects a non-empty vector; front() is read unguarded.
  double sum = 0;
  for (double v : values) sum += WrapHalfTurn(v - values.front());
  // Averaging offsets about the first value avoids the 0/400 seam: 399.9990 and 0.0010 average to
  // 400.0000, not 200.
  return values.front() + sum / static_cast<double>(values.size());
}

// Plain arithmetic mean. The callers here pass only non-empty vectors.
double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// Face left minus face right, each setup that read both faces apart (its
// circle stands still between them), the mean over those setups in cc.
void FindFaceDifferences(const Network& net, const std::vector<int32_t>& ks, RepeatedMeasurement& r) {
  struct Faces {
    // Indexed by the faceRight flag: element 0 holds face left, element 1 face right.
    std::vector<double> directions[2];  // [face right]
    std::vector<double> zeniths[2];
  };
  std::map<int32_t, Faces> bySetup;
  for (int32_t k : ks) {
    const Measurement& m = net.MeasurementAt(k);
    // Without a zenith angle the face is not known.
    if (m.zenith == NO_VALUE) continue;
    Faces& f = bySetup[m.setup];
    // A zenith reading without a direction still counts toward the index difference.
    if (m.direction != NO_VALUE) f.directions[m.faceRight].push_back(m.direction);
    f.zeniths[m.faceRight].push_back(m.zenith);
  }
  double directionSum = 0;
  double zenithSum = 0;
  int32_t directionSetups = 0;
  int32_t zenithSetups = 0;
  for (const auto& [setup, f] : bySetup) {
    if (!f.directions[0].empty() && !f.directions[1].empty()) {
      // Wrapping keeps a difference that straddles the 0/400 seam small and signed.
      directionSum += WrapHalfTurn(MeanDirection(f.directions[0]) - MeanDirection(f.directions[1]));
      ++directionSetups;
    }
    if (!f.zeniths[0].empty() && !f.zeniths[1].empty()) {
      zenithSum += Mean(f.zeniths[0]) - Mean(f.zeniths[1]);
      ++zenithSetups;
    }
  }
  r.hasFaceDirection = directionSetups > 0;
  // Averages over setups, then converts to cc. For example, 0.0012 and 0.0008 grads give 0.0010
  // grads, which is 10 cc.
  if (r.hasFaceDirection) r.faceDirection = Checked(directionSum / directionSetups * kCcPerGrad);
  r.hasFaceZenith = zenithSetups > 0;
  if (r.hasFaceZenith) r.faceZenith = Checked(zenithSum / zenithSetups * kCcPerGrad);
}

// The horizontal distance a direction's centring error acts over: from the
// coordinates, else the measured one; none (0) when neither is known.
double SightLength(const Network& net, const Measurement& m) {
  const Statie& a = net[net.SetupAt(m.setup).station];
  const Statie& b = net[m.point];
  if (HasPosition(a) && HasPosition(b)) return HorizontalDistance(a, b);
  // fabs keeps the length positive whatever sign HorizontalFromSlope returns for the zenith given.
  if (m.distance != NO_VALUE && m.zenith != NO_VALUE) return std::fabs(HorizontalFromSlope(m.distance, m.zenith));
  return 0;
}

}  // namespace

std::vector<RepeatedMeasurement> FindRepeatedMeasurements(const Network& net) {
  std::vector<RepeatedMeasurement> found;
  std::map<int32_t, std::vector<int32_t>> byPoint;  // of one station
  for (int32_t i = 0; i < net.Count(); ++i) {
    // The map is reused for each station, so it is emptied first.
    byPoint.clear();
    for (int32_t setup : net.SetupsOf(i)) {
      for (int32_t k : net.MeasurementsOf(setup)) byPoint[net.MeasurementAt(k).point].push_back(k);
    }
    for (auto& [point, ks] : byPoint) {
      // A single sighting has nothing to compare with, and a sighting of the station itself is
      // skipped.
      if (ks.size() < 2 || point == i) continue;
      std::sort(ks.begin(), ks.end());  // field-book order
      RepeatedMeasurement r;
      r.station = i;
      r.point = point;
      bool severalSetups = false;
      bool allOriented = true;
      double length = 0;
      std::vector<double> distances;
      for (int32_t k : ks) {
        const Measurement& m = net.MeasurementAt(k);
        r.lines.push_back(m.line);
        // The measurements span several setups once any setup differs from the first one's.
        severalSetups = severalSetups || m.setup != net.MeasurementAt(ks.front()).setup;
        allOriented = allOriented && net.SetupAt(m.setup).orientation != NO_VALUE;
        // The longest known sight sets the centring term below; it stays 0 when no length is
        // known.
        length = std::max(length, SightLength(net, m));
        if (m.distance != NO_VALUE && m.zenith != NO_VALUE) {
          distances.push_back(HorizontalFromSlope(m.distance, m.zenith));
        }
      }
      // Directions: oriented across setups, or setup by setup.
      std::map<int32_t, std::vector<double>> directions;  // by setup; one group when oriented
      for (int32_t k : ks) {
        const Measurement& m = net.MeasurementAt(k);
        if (m.direction == NO_VALUE) continue;
        // Key -1 holds the single oriented group; otherwise readings are grouped by setup, because
        // unoriented circles differ between setups.
        if (severalSetups && allOriented) {
          directions[-1].push_back(NormalizeGrad(m.direction + net.SetupAt(m.setup).orientation));
        } else {
          directions[m.setup].push_back(m.direction);
        }
      }
      for (const auto& [setup, values] : directions) {
        // Groups of one reading compare nothing. hasDirection becomes true only when some group
        // has two or more.
        if (values.size() < 2) continue;
        r.hasDirection = true;
        r.directionSpread = std::max(r.directionSpread, Checked(DirectionSpread(values) * kCcPerGrad));
      }
      const bool centring = severalSetups && allOriented;
      double sigma = kReadingSigma;
      if (centring && length > 0) {
        // Converts 2 mm of centring over the sight into cc. At 200 m this is about 6.37 cc, giving
        // sigma = sqrt(6.37² + 4²) ≈ 7.52 cc and a limit of about 22.6 cc.
        const double c = RadToGrad(kCentring / length) * kCcPerGrad;
        sigma = std::sqrt(c * c + kReadingSigma * kReadingSigma);
      }
      // Without the centring term the limit is 12 cc.
      r.directionLimit = 3 * sigma;
      if (distances.size() >= 2) {
        const auto [lo, hi] = std::minmax_element(distances.begin(), distances.end());
        r.hasDistance = true;
        r.distanceSpread = (*hi - *lo) * 1000;
        // The spread is converted from meters to mm, and the limit uses the longest distance in
        // km. At 1000 m the limit is 3 × 5.003 ≈ 15.0 mm.
        r.distanceLimit = 3 * (5 + 0.003 * (*hi / 1000));
      }
      // Face differences are computed over the same measurements of this target.
      FindFaceDifferences(net, ks, r);
      found.push_back(std::move(r));
    }
  }
  return found;
}

namespace {

// "2c=  -12.3 cc", or "2c=      -" without a value.
void AppendFaceValue(std::string& line, const char* label, bool has, double value) {
  // The value takes 7 characters with 1 decimal; without a value a dash is padded to line up.
  line += label;
  if (has) {
    AppendFixed(line, value, 7, 1);
    line += " cc";
  } else {
    line += "      -";
  }
}

void WriteFaceDifferences(const Network& net, const std::vector<RepeatedMeasurement>& repeated, TextFile& report) {
  std::vector<double> directions;
  std::vector<double> zeniths;
  std::string line;
  for (const RepeatedMeasurement& r : repeated) {
    if (!r.hasFaceDirection && !r.hasFaceZenith) continue;
    // The explanatory line is written once, before the first target that has face values.
    if (directions.empty() && zeniths.empty()) {
      report.WriteLine(
          "Fata I - fata II (citirile din fata II aduse in fata I): la directie 2c, dublul erorii de "
          "colimatie; la unghiul zenital 2i, dublul erorii de index.");
    }
    line = net[r.station].name + " -> " + net[r.point].name + " ";
    AppendFaceValue(line, " 2c=", r.hasFaceDirection, r.faceDirection);
    AppendFaceValue(line, "  2i=", r.hasFaceZenith, r.faceZenith);
    report.WriteLine(line);
    if (r.hasFaceDirection) directions.push_back(r.faceDirection);
    if (r.hasFaceZenith) zeniths.push_back(r.faceZenith);
  }
  // No summary line is written when no target was read on both faces.
  if (directions.empty() && zeniths.empty()) return;
  line = "Eroarea de colimatie c=";
  if (directions.empty()) {
    line += "-";
  } else {
    // The mean of the 2c values is halved to give c. For example, -12 and -8 cc give c = -5.0 cc.
    AppendFixed(line, Mean(directions) / 2, 0, 1);
    line += " cc (din " + std::to_string(directions.size()) + " tinte)";
  }
  line += "; eroarea de index i=";
  if (zeniths.empty()) {
    line += "-";
  } else {
    AppendFixed(line, Mean(zeniths) / 2, 0, 1);
    line += " cc (din " + std::to_string(zeniths.size()) + " tinte)";
  }
  report.WriteLine(line + ".");
}

}  // namespace

void WriteRepeatedMeasurements(const Network& net, const std::vector<RepeatedMeasurement>& repeated,
                               TextFile& report) {
  if (repeated.empty()) return;
  WriteHeading(report, "MASURATORI REPETATE");
  report.WriteLine("Diferenta dintre cea mai mare si cea mai mica valoare; \"!\" cand depaseste limita de 3 abateri "
                   "standard a priori.");
  std::string line;
  int32_t flagged = 0;
  for (const RepeatedMeasurement& r : repeated) {
    line = net[r.station].name + " -> " + net[r.point].name + "  n=" + std::to_string(r.lines.size()) + "  liniile";
    for (int32_t l : r.lines) line += " " + std::to_string(l);
    line += "  directie: ";
    if (r.hasDirection) {
      AppendFixed(line, r.directionSpread, 0, 1);
      line += " cc (limita ";
      AppendFixed(line, r.directionLimit, 0, 1);
      // "!" marks a spread beyond its three-sigma limit.
      line += r.DirectionFlagged() ? ") !" : ")";
    } else {
      line += "-";
    }
    line += "  distanta: ";
    if (r.hasDistance) {
      AppendFixed(line, r.distanceSpread, 0, 1);
      line += " mm (limita ";
      AppendFixed(line, r.distanceLimit, 0, 1);
      line += r.DistanceFlagged() ? ") !" : ")";
    } else {
      line += "-";
    }
    report.WriteLine(line);
    // A target flagged for both direction and distance is counted once.
    if (r.DirectionFlagged() || r.DistanceFlagged()) ++flagged;
  }
  report.WriteLine("Tinte masurate de mai multe ori: " + std::to_string(repeated.size()) + ", dintre care " +
                   std::to_string(flagged) + " semnalate.");
  WriteFaceDifferences(net, repeated, report);
}

}  // namespace geo
