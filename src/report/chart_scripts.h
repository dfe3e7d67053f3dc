#pragma once
// The charting library the report inlines into its page: Vega, Vega-Lite and
// vega-embed, brought by npm at build time (src/report/web/package-lock.json
// pins the versions) and carried in the program, so the page needs nothing
// from a network.

#include <string_view>

namespace tamsel {

struct ChartScripts {
  std::string_view vega;
  std::string_view vegaLite;
  std::string_view vegaEmbed;
};

// The scripts this program carries (generated at build time).
const ChartScripts& CarriedChartScripts();

}  // namespace tamsel
