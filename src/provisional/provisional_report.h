#pragma once
#include <string>
#include <vector>

#include "network/network.h"
#include "provisional/provisional.h"
#include "textfile/console.h"
#include "textfile/textfile.h"

namespace geo {

// The console lines of the coefficient, and of each point fixed by
// intersection or resection.
void WriteCoefficientLines(Console& console, const ProvisionalResult& result);
void WriteFixConsoleLines(Console& console, const ProvisionalResult& result);
// When records were passed over: how many, and where the report lists them.
void WriteWarningCount(Console& console, const ProvisionalResult& result);

// The report of the provisional computation: the options it ran with, the
// coefficient block or the local frame's, a block
// per point fixed by intersection or resection, the coordinates and the
// measurement details; then, when no point got coordinates, why; and the
// warnings, when there are any.
void WriteProvisionalReport(const ProvisionalResult& result, TextFile& report);

// The warnings of the candidates, each naming the point and the field-book
// lines of the candidates concerned; book is the field book's own name.
// A warning for each point the passes left without coordinates although it
// was measured, with the field-book lines that sight it or set it up.
std::vector<std::string> UnplacedPointTexts(const Network& network, const std::vector<CandidateWarning>& warnings,
                                            const std::string& book);
std::vector<std::string> CandidateWarningTexts(const Network& network, const std::vector<CandidateWarning>& warnings,
                                               const std::string& book);
// The warning of a refinement that did not settle.
std::string UnsettledText(const ProvisionalResult& result);

// A coordinate list: a line per station, (7, decimals). Returns the digest
// of what it wrote (ListDigest).
std::string WriteCoordinateList(const Network& network, TextFile& file, int decimals);

}  // namespace geo
