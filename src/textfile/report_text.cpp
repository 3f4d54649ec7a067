/*
 * Writes report section titles underlined with a rule as long as the title, and capitalizes a
 * message's first letter so it can start a report line.
 */
#include "textfile/report_text.h"

#include <string>

namespace geo {

void WriteTitle(TextFile& report, std::string_view title, char rule) {
  report.WriteLine(title);
  report.WriteLine(std::string(title.size(), rule));
}

void WriteHeading(TextFile& report, std::string_view title, char rule) {
  report.EndLine();
  WriteTitle(report, title, rule);
}

std::string Capitalized(std::string text) {
  // Only an ASCII first letter a to z changes, so an empty text or one starting with any other
  // byte comes back unchanged.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace geo
