#pragma once
#include <string>
#include <string_view>

#include "textfile/textfile.h"

namespace geo {

// A report section's title and under it a line of `rule` as long as the title.
void WriteTitle(TextFile& report, std::string_view title, char rule = '-');
// An empty line, then the title.
void WriteHeading(TextFile& report, std::string_view title, char rule = '-');
// The text with its first letter in capitals: a sentence of a message that
// starts a line of the report.
std::string Capitalized(std::string text);

}  // namespace geo
