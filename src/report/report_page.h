#pragma once
// The report: one self-contained HTML page (styles, data, the charting
// library and the charts' Vega-Lite descriptions all inline) that opens in
// a browser on a line PC without a network. Figures a line engineer reads
// exactly (the yields, the failed boards, what was skipped) stand in plain
// tables; the charts draw the same figures.

#include <string>

#include "report/chart_scripts.h"
#include "report/yield_summary.h"

namespace tamsel {

struct PageFacts {
  std::string generated;       // when the report was made, as a record time
  std::string programVersion;  // of tamselwin-report
};

std::string ReportPage(const YieldSummary& summary, const ChartScripts& scripts, const PageFacts& facts);

// "95.5" for 191 of 200; "" when nothing was worked on.
std::string YieldPercent(uint64_t passed, uint64_t failed);

}  // namespace tamsel
