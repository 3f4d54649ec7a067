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

}  // namespace geo
