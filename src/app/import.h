#pragma once
#include <string>

#include "app/handlers.h"

namespace geo {

// "Importa din instrument...": the Leica GSI download gsiFile becomes the
// field book fieldBook (its base name gives the names: <base>.RAW, the report
// of the import <base>.IMP and, with stationCoordinates, the stations'
// coordinates <base>.REP). A message box says what was imported and written;
// an error (a malformed word, placeholder coordinates) shows the error box
// and writes nothing. kFailed when the download holds no measurement (only
// <base>.IMP is written then).
Outcome ImportClick(const std::string& gsiFile, const std::string& fieldBook, bool stationCoordinates,
                    Platform& platform);

}  // namespace geo
