#pragma once
#include <cstdint>
#include <vector>

#include "network/network.h"
#include "textfile/textfile.h"

namespace geo {

// A target measured more than once from one station: the spread (largest
// minus smallest) of its directions and horizontal distances, each against
// three times its a priori standard deviation. A surveyor's first check for
// a blunder, before any adjustment.
struct RepeatedMeasurement {
  int32_t station = 0;
  int32_t point = 0;
  std::vector<int32_t> lines;  // of the measurements, in field-book order
  bool hasDirection = false;   // two directions or more to compare
  double directionSpread = 0;  // cc
  double directionLimit = 0;   // cc, three sigma
  bool hasDistance = false;
  double distanceSpread = 0;  // mm
  double distanceLimit = 0;   // mm, three sigma
  // Read on both faces in a setup: face left minus face right (brought to
  // face left), the mean over such setups, cc. Of the directions it is twice
  // the collimation error (2c), of the zenith angles twice the vertical
  // index error (2i).
  bool hasFaceDirection = false;
  double faceDirection = 0;
  bool hasFaceZenith = false;
  double faceZenith = 0;
  bool DirectionFlagged() const { return hasDirection && directionSpread > directionLimit; }
  bool DistanceFlagged() const { return hasDistance && distanceSpread > distanceLimit; }
};

// The targets measured more than once from a station, in station order and
// then by target. Directions of several setups are compared oriented (each
// setup's reading plus its orientation) when every setup is oriented; else
// only within each setup, the largest spread counting. The a priori sigmas
// are those of the plane weights: 4 cc of reading, with 2 mm of centring
// over the distance when the readings come from several setups (within one
// setup the centring is common to them all), and 5 mm + 3 um per km for a
// distance.
std::vector<RepeatedMeasurement> FindRepeatedMeasurements(const Network& network);

// The report section "MASURATORI REPETATE"; nothing when there is none.
// Targets read on both faces follow with their face differences, and the
// collimation and index errors, half the mean differences.
void WriteRepeatedMeasurements(const Network& network, const std::vector<RepeatedMeasurement>& repeated,
                               TextFile& report);

}  // namespace geo
