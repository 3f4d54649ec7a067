#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace geo {

// Leica GSI (Geo Serial Interface), the download of a Leica total station.
// Each line is a block of words separated by blanks; a GSI-16 block starts
// with '*'. A word is
//   positions 1-2  the word index (WI): 11 point number, 21 horizontal circle,
//                  22 vertical angle (zenith), 31 slope distance, 32
//                  horizontal distance, 33 height difference, 41-49 a code
//                  and its information, 81-83 the target's easting, northing
//                  and height, 84-86 the station's, 87 reflector height, 88
//                  instrument height, ...
//   positions 3-6  additional information, '.' where there is none; for the
//                  words 11 and 41 the block number. Position 6 is the unit:
//                  0 m (last digit 1 mm), 1 feet (1/1000 ft), 2 gon, 3 decimal
//                  degrees, 4 sexagesimal degrees, 5 mil (6400 to the
//                  circle), 6 m (1/10 mm), 7 feet (1/10000 ft), 8 m (1/100 mm)
//   position 7     the sign, + or -
//   then the data, 8 characters (GSI-8) or 16 (GSI-16), right-aligned and
//                  filled with zeros; a number has no decimal point: the unit
//                  places it (m 3, 4 or 5 decimals, feet 3 or 4, gon and
//                  degrees 5, mil 4). Sexagesimal degrees are DDDMMSSs
//                  (tenths of a second last).
// The feet of the format are US survey feet (1200/3937 m).

// One word of a block, as the file has it.
struct GsiWord {
  int32_t index = 0;  // the word index
  char unit = '.';    // position 6
  bool negative = false;
  std::string data;  // 8 or 16 characters
  std::string text;  // the whole word, for the messages
};

struct GsiBlock {
  int32_t line = 0;  // in the file, from 1
  std::vector<GsiWord> words;
  // The word of that index; nullptr when the block has none.
  const GsiWord* Find(int32_t index) const;
};

// A block's words. A word that is not of the form above stops the reading
// with RunError 106 naming the file, the line and the word. A blank line
// gives a block without words.
GsiBlock ParseGsiBlock(std::string_view text, const std::string& file, int32_t line);

// A word's value in grads (angles) or metres (lengths), and the decimals
// that keep the resolution of the word when it is written.
struct GsiValue {
  double value = 0;
  int decimals = 0;
};
// The value of an angle word (gon, degrees, sexagesimal degrees, mil) in
// grads; of a length word (m, feet) in metres. A unit of the other kind, data
// that are not digits, or minutes or seconds over 59 stop the reading with
// RunError 106 naming the file, the line and the word; what says what the
// word holds ("unghiul orizontal").
GsiValue GsiAngle(const GsiWord& word, const char* what, const std::string& file, int32_t line);
GsiValue GsiLength(const GsiWord& word, const char* what, const std::string& file, int32_t line);
// A point number (word 11) as a point name: the data without the zeros and
// blanks that fill it on the left ("0" when nothing else is left). A comma,
// which would split the field book's fields, stops the reading likewise.
std::string GsiPointName(const GsiWord& word, const std::string& file, int32_t line);

}  // namespace geo
