/*
 * Builds one self-contained HTML page from a YieldSummary. The tables are written as HTML strings
 * whose text is escaped. Six charts are built as Vega-Lite specifications in ordered JSON and
 * drawn by the browser. The head holds the style and an error catcher. The body holds the summary,
 * the chart placeholders, the tables and the input section, then the three inlined library
 * scripts. Last comes the chart data with the draw script, which finds each placeholder through
 * the "chart-" prefix and the shared chart ids.
 */
#include "report/report_page.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace tamsel {

namespace {

using json = nlohmann::ordered_json;

// Escapes the five characters that matter in HTML text and quoted attribute values, so "a<b"
// becomes "a&lt;b". Quotes are escaped too, so the result can sit inside a data-… attribute.
std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// JSON that may stand inside a <script> element: no "<" can end it early.
std::string ScriptJson(const json& value) {
  const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    out += c == '<' ? std::string("\\u003c") : std::string(1, c);
  }
  return out;
}

// A library script inside <script>: "</script" (in a string or a regular
// expression) would end the element; it is written "<\/script", which means
// the same to JavaScript.
std::string InlineScript(std::string_view script) {
  std::string out(script);
  // Each "</" is checked against the next six characters, ignoring case. Near the end, substr
  // gives fewer characters and the comparison simply fails. The replacement adds one character and
  // the search resumes after the "<\", so a replaced match is never found again.
  for (std::size_t at = 0; (at = out.find("</", at)) != std::string::npos; at += 2) {
    std::string word = out.substr(at + 2, 6);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    if (word == "script") {
      out.replace(at, 2, "<\\/");
    }
  }
  return out;
}

std::string Cell(std::string_view text) {
  return "<td>" + Html(text) + "</td>";
}

// The "n" class right-aligns the number in tabular figures, per kStyle.
std::string Number(uint64_t value) {
  return "<td class=\"n\">" + std::to_string(value) + "</td>";
}

// Settings shared by all six charts. A "container" width makes each chart fill its .chart div,
// which is the full column of the grid.
json Base(const char* description) {
  return json{{"$schema", "https://vega.github.io/schema/vega-lite/v6.json"},
              {"description", description},
              {"width", "container"},
              {"height", 220},
              {"config", {{"font", "sans-serif"}, {"axis", {{"labelLimit", 260}}}}}};
}

json Field(const char* field, const char* type, const char* title) {
  return json{{"field", field}, {"type", type}, {"title", title}};
}

// Skips day and station pairs with only refused boards: YieldPercent gives "" for them, and
// std::stod("") would throw. The yield is parsed back from the one-decimal text, so chart points
// match the table exactly.
json YieldChart(const YieldSummary& summary) {
  json values = json::array();
  for (const auto& [key, counts] : summary.byDayAndStation) {
    if (counts.passed + counts.failed > 0) {
      values.push_back({{"day", key.first},
                        {"station", key.second},
                        {"yield", std::stod(YieldPercent(counts.passed, counts.failed))},
                        {"passed", counts.passed},
                        {"failed", counts.failed}});
    }
  }
  json chart = Base("Yield per day and station");
  chart["data"] = {{"values", values}};
  chart["mark"] = {{"type", "line"}, {"point", true}};
  chart["encoding"] = {
      {"x", Field("day", "ordinal", "day")},
      {"y", json{{"field", "yield"},
                 {"type", "quantitative"},
                 {"title", "yield (%)"},
                 {"scale", {{"zero", false}}}}},
      {"color", Field("station", "nominal", "station")},
      {"tooltip",
       json::array({Field("day", "ordinal", "day"), Field("station", "nominal", "station"),
                    Field("yield", "quantitative", "yield (%)"), Field("passed", "quantitative", "passed"),
                    Field("failed", "quantitative", "failed")})}};
  return chart;
}

// Each cause is ordered by board count, highest first, with stable_sort keeping the summary's
// order for ties. The cumulative share is the running count over the total. For counts 6, 3 and 1,
// that gives 60, 90 and 100. With no causes the loop body never runs, so total is never divided by
// zero.
json CausesChart(const YieldSummary& summary) {
  std::vector<std::pair<uint64_t, std::string>> causes;
  uint64_t total = 0;
  for (const auto& [cause, count] : summary.failureCauses) {
    causes.emplace_back(count, std::to_string(cause.first) + " " + cause.second);
    total += count;
  }
  std::stable_sort(causes.begin(), causes.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  json values = json::array();
  uint64_t running = 0;
  for (const auto& [count, cause] : causes) {
    running += count;
    values.push_back({{"cause", cause},
                      {"boards", count},
                      {"cumulative", static_cast<double>(running) * 100.0 / static_cast<double>(total)}});
  }
  // "sort": null keeps the x axis in data order, so the bars stay in Pareto order instead of
  // alphabetical order.
  const json causeAxis = {{"field", "cause"},
                          {"type", "nominal"},
                          {"title", "cause (status)"},
                          {"sort", nullptr},
                          {"axis", {{"labelAngle", -30}, {"labelLimit", 180}}}};
  json chart = Base("Pareto of failure causes");
  chart["padding"] = {{"left", 40}, {"top", 5}, {"right", 5}, {"bottom", 5}};
  chart["data"] = {{"values", values}};
  chart["encoding"] = {{"x", causeAxis}};
  // Bars for counts and a line for the cumulative share are layered on one x axis. The resolve
  // below gives the two y scales separate axes.
  chart["layer"] = json::array(
      {{{"mark", "bar"},
        {"encoding",
         {{"y", Field("boards", "quantitative", "failed boards")},
          {"tooltip", json::array({causeAxis, Field("boards", "quantitative", "failed boards")})}}}},
       {{"mark", {{"type", "line"}, {"point", true}, {"color", "#d62728"}}},
        {"encoding",
         {{"y", json{{"field", "cumulative"},
                     {"type", "quantitative"},
                     {"title", "cumulative (%)"},
                     {"scale", {{"domain", {0, 100}}}}}}}}}});
  chart["resolve"] = {{"scale", {{"y", "independent"}}}};
  return chart;
}

// A bin's start is its index times kTimeBinSeconds, and its end is one bin later. The data is
// marked as already binned and given an x2 end, so Vega-Lite draws the bins as given.
json BoardTimeChart(const YieldSummary& summary) {
  json values = json::array();
  for (const auto& [key, count] : summary.timeBins) {
    const double start = static_cast<double>(key.first) * YieldSummary::kTimeBinSeconds;
    values.push_back({{"seconds", start},
                      {"end", start + YieldSummary::kTimeBinSeconds},
                      {"outcome", key.second},
                      {"boards", count}});
  }
  // Ticks at whole seconds a few apart, not at every half-second bin.
  const double longest = summary.timeBins.empty() ? 1.0 : values.back()["end"].get<double>();
  // Takes the last entry's end as the longest time, which holds when the entries come ordered by
  // bin first. With a longest time of 12.5 s, the step is 2 and the ticks run 0, 2, …, 14, one
  // step past the whole seconds.
  const int step = longest > 40 ? 10 : longest > 16 ? 5 : longest > 6 ? 2 : 1;
  json ticks = json::array();
  for (int tick = 0; tick <= static_cast<int>(longest) + step; tick += step) {
    ticks.push_back(tick);
  }
  json chart = Base("Time per board");
  chart["data"] = {{"values", values}};
  chart["mark"] = "bar";
  chart["encoding"] = {
      {"x", json{{"field", "seconds"},
                 {"type", "quantitative"},
                 {"title", "time per board (s)"},
                 {"bin", {{"binned", true}, {"step", YieldSummary::kTimeBinSeconds}}},
                 {"axis", {{"values", ticks}}}}},
      {"x2", {{"field", "end"}}},
      {"y", json{{"field", "boards"}, {"type", "quantitative"}, {"title", "boards"}, {"stack", true}}},
      {"color", json{{"field", "outcome"},
                     {"type", "nominal"},
                     {"title", "outcome"},
                     {"scale", {{"domain", {"pass", "fail"}}, {"range", {"#4c9a2a", "#d62728"}}}}}}};
  return chart;
}

json PerHourChart(const YieldSummary& summary) {
  json values = json::array();
  // ":00" is appended to each hour key to make the temporal value. The bars are stacked by station
  // within each hour.
  for (const auto& [key, count] : summary.boardsPerHour) {
    values.push_back({{"hour", key.first + ":00"}, {"station", key.second}, {"boards", count}});
  }
  json chart = Base("Boards per hour");
  chart["data"] = {{"values", values}};
  chart["mark"] = "bar";
  chart["encoding"] = {
      {"x", json{{"field", "hour"},
                 {"type", "temporal"},
                 {"timeUnit", "yearmonthdatehours"},
                 {"title", "hour (station's local time)"}}},
      {"y",
       json{{"field", "boards"}, {"type", "quantitative"}, {"title", "boards per hour"}, {"stack", true}}},
      {"color", Field("station", "nominal", "station")},
      {"tooltip", json::array({Field("hour", "temporal", "hour"), Field("station", "nominal", "station"),
                               Field("boards", "quantitative", "boards")})}};
  return chart;
}

json ChipChart(const YieldSummary& summary) {
  json values = json::array();
  for (const auto& [chip, count] : summary.chips) {
    values.push_back({{"chip", chip}, {"boards", count}});
  }
  json chart = Base("Chip mix");
  chart["data"] = {{"values", values}};
  chart["mark"] = "bar";
  chart["encoding"] = {
      {"y", json{{"field", "chip"}, {"type", "nominal"}, {"title", "flash chip"}, {"sort", "-x"}}},
      {"x", Field("boards", "quantitative", "boards")}};
  return chart;
}

json FirmwareChart(const YieldSummary& summary) {
  json values = json::array();
  for (const auto& [key, count] : summary.firmware) {
    values.push_back({{"version", key.first}, {"when", key.second}, {"boards", count}});
  }
  json chart = Base("Firmware mix, stored in the flash before and after the work");
  chart["data"] = {{"values", values}};
  chart["mark"] = "bar";
  // yOffset splits each version's row into a before bar and an after bar. The color sort puts
  // before first.
  chart["encoding"] = {
      {"y", Field("version", "nominal", "firmware version")},
      {"yOffset", Field("when", "nominal", "when")},
      {"x", Field("boards", "quantitative", "boards")},
      {"color",
       json{{"field", "when"}, {"type", "nominal"}, {"title", "stored"}, {"sort", {"before", "after"}}}}};
  return chart;
}

// Picks one of three notes. The last covers both real-only times and the case where neither flag
// is set.
std::string TimeNote(const YieldSummary& summary) {
  if (summary.modeledTimes && summary.realTimes) {
    return "Real stations' times as their clocks measured them; simulated stations' times are the simulated "
           "hardware's modeled time.";
  }
  if (summary.modeledTimes) {
    return "Modeled time of simulated stations: what the simulated hardware takes, boards worked on at once "
           "waiting for what they share; it leaves out the real driver's and system's own overhead.";
  }
  return "As the stations' clocks measured it.";
}

// Boards worked on are passed plus failed. Refused boards appear only in their own column, and the
// yield cell is empty when no board was worked on. The same yield text also goes into data-yield.
std::string SummaryTable(const YieldSummary& summary) {
  const OutcomeCounts& t = summary.totals;
  std::string html =
      "<table id=\"totals\"><tr><th>boards worked on</th><th>passed</th><th>failed</th>"
      "<th>yield (%)</th><th>not worked on (version restriction)</th><th>runs</th>"
      "<th>stations</th></tr><tr>";
  html += Number(t.passed + t.failed) + Number(t.passed) + Number(t.failed);
  html += "<td class=\"n\" data-yield=\"" + YieldPercent(t.passed, t.failed) + "\">" +
          YieldPercent(t.passed, t.failed) + "</td>";
  html += Number(t.none) + Number(summary.runs) + Number(summary.byStation.size()) + "</tr></table>\n";
  return html;
}

std::string YieldTable(const YieldSummary& summary) {
  std::string html =
      "<table id=\"yield-table\"><tr><th>day</th><th>station</th><th>passed</th><th>failed</th>"
      "<th>yield (%)</th><th>not worked on</th></tr>\n";
  for (const auto& [key, counts] : summary.byDayAndStation) {
    const std::string yield = YieldPercent(counts.passed, counts.failed);
    // The parts are appended in order to form one row. The day and station are escaped once as
    // attribute text and again as cell text. The yield needs no escaping because it is digits and
    // a point.
    for (const std::string& part :
         {"<tr data-day=\"" + Html(key.first), "\" data-station=\"" + Html(key.second),
          "\" data-yield=\"" + yield, "\">" + Cell(key.first), Cell(key.second), Number(counts.passed),
          Number(counts.failed), "<td class=\"n\">" + yield, "</td>" + Number(counts.none),
          std::string("</tr>\n")}) {
      html += part;
    }
  }
  return html + "</table>\n";
}

// Pointers are sorted, so the boards are not copied. Rows go by ended, greatest first, and
// stable_sort keeps the summary's order for equal times.
std::string FailedTable(const YieldSummary& summary) {
  std::vector<const FailedBoard*> boards;
  for (const FailedBoard& board : summary.failedBoards) {
    boards.push_back(&board);
  }
  std::stable_sort(boards.begin(), boards.end(),
                   [](const FailedBoard* a, const FailedBoard* b) { return a->ended > b->ended; });
  std::string html =
      "<table id=\"failed-boards\"><tr><th>time</th><th>station</th><th>slot</th><th>location</th>"
      "<th>cause</th><th>run</th></tr>\n";
  for (const FailedBoard* board : boards) {
    html += "<tr>" + Cell(board->ended) + Cell(board->station) + Number(board->slot) + Cell(board->location) +
            Cell(std::to_string(board->statusCode) + " " + board->cause) + Cell(board->runId) + "</tr>\n";
  }
  return html + "</table>\n";
}

std::string SkippedSection(const YieldSummary& summary) {
  const uint64_t skipped = summary.skippedLines();
  const uint64_t unreadable = summary.unreadableInputs();
  uint64_t duplicates = 0;
  for (const InputReport& input : summary.inputs()) {
    duplicates += input.duplicates;
  }
  // The section's data attributes carry the skipped lines, unreadable files and duplicate totals,
  // which the page's text does not show all at once.
  std::string html = "<section id=\"skipped\" data-skipped-lines=\"" + std::to_string(skipped) +
                     "\" data-unreadable-files=\"" + std::to_string(unreadable) + "\" data-duplicates=\"" +
                     std::to_string(duplicates) +
                     "\"><h2>Input</h2>\n<table><tr><th>file</th><th>records</th>"
                     "<th>counted once already</th><th>skipped</th></tr>\n";
  for (const InputReport& input : summary.inputs()) {
    std::string why;
    // Each skip reason adds its description followed by ". ". A row gets the "bad" class when it
    // has any reason or a read error.
    for (const auto& [reason, lines] : input.skipped) {
      why += SkippedDescription(reason, lines);
      why += ". ";
    }
    if (!input.unreadable.empty()) {
      why += "could not be read: " + input.unreadable;
    }
    html += "<tr" + std::string(why.empty() ? "" : " class=\"bad\"") + ">" + Cell(input.path) +
            Number(input.records) + Number(input.duplicates) + Cell(why) + "</tr>\n";
  }
  return html + "</table></section>\n";
}

constexpr const char* kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; max-width: 1100px; }
h1 { margin-bottom: 0.2em; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.6em; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.bad td { background: #fde8e8; }
.chart { width: 100%; margin-bottom: 1.5em; }
.note { color: #555; font-size: 0.9em; }
#script-errors { color: #b00020; }
.grid { display: grid; grid-template-columns: 1fr 1fr; gap: 0 2em; }
)";

// Runs before the library: every script error is kept and shown, so a
// browser that cannot draw the charts says why.
constexpr const char* kErrorCatcher = R"(
window.reportErrors = [];
window.addEventListener('error', function (e) {
  window.reportErrors.push(String(e.message));
  var list = document.getElementById('script-errors');
  if (list) { list.textContent = 'The charts could not all be drawn: ' + window.reportErrors.join('; '); }
});
)";

// This needs reportChartViews, vegaEmbed and #script-errors to exist already. Each chart catches
// its own failure, so Promise.all always settles. data-charts-done and data-charts-rendered can
// then be compared against the body's data-charts count.
constexpr const char* kDrawCharts = R"(
(function () {
  var ids = Object.keys(reportChartViews);
  var rendered = 0;
  function note(text) {
    window.reportErrors.push(text);
    document.getElementById('script-errors').textContent = 'The charts could not all be drawn: ' + window.reportErrors.join('; ');
  }
  var drawn = ids.map(function (id) {
    return vegaEmbed('#chart-' + id, reportChartViews[id], {renderer: 'svg', actions: false})
      .then(function () { rendered++; })
      .catch(function (error) { note(id + ': ' + error); });
  });
  Promise.all(drawn).then(function () {
    document.body.setAttribute('data-charts-rendered', String(rendered));
    document.body.setAttribute('data-charts-done', 'true');
  });
})();
)";

}  // namespace

// Empty when no board was worked on. With 14 passed and 1 failed, 1400 / 15 = 93.33… gives "93.3".
// The largest text, "100.0", fits the 16-byte buffer easily.
std::string YieldPercent(uint64_t passed, uint64_t failed) {
  if (passed + failed == 0) {
    return "";
  }
  char text[16];
  std::snprintf(text, sizeof text, "%.1f",
                static_cast<double>(passed) * 100.0 / static_cast<double>(passed + failed));
  return text;
}

std::string ReportPage(const YieldSummary& summary, const ChartScripts& scripts, const PageFacts& facts) {
  // The keys here must match the ids in sections below. kDrawCharts embeds each key into the
  // element "#chart-" + key, and ordered_json keeps this order in the script.
  const json chartViews = {{"yield", YieldChart(summary)},          {"causes", CausesChart(summary)},
                           {"board-time", BoardTimeChart(summary)}, {"per-hour", PerHourChart(summary)},
                           {"chips", ChipChart(summary)},           {"firmware", FirmwareChart(summary)}};
  const struct {
    const char* id;
    const char* title;
  } sections[] = {{"yield", "Yield per day and station"},
                  {"causes", "Failure causes (Pareto)"},
                  {"board-time", "Time per board"},
                  {"per-hour", "Boards per hour"},
                  {"chips", "Chip mix"},
                  {"firmware", "Firmware mix"}};
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Yield report</title>\n";
  // The error catcher sits in the head, so it is listening before any library script runs and can
  // report a library that fails to load.
  html += "<style>" + std::string(kStyle) + "</style>\n<script>" + kErrorCatcher + "</script>\n</head>\n";
  html += "<body data-charts=\"" + std::to_string(chartViews.size()) + "\">\n<h1>Yield report</h1>\n";
  html += "<p class=\"note\">Made " + Html(facts.generated) + " by tamselwin-report " +
          Html(facts.programVersion) + " from " + std::to_string(summary.inputs().size()) +
          " records file(s). Yield = passed &divide; (passed + "
          "failed); boards the version restriction refused were not worked on and count in neither.</p>\n";
  html += "<p id=\"script-errors\"></p>\n";
  html += SummaryTable(summary);
  // The warning appears only when a line was skipped or a file was unreadable. The details are in
  // the Input section.
  if (summary.skippedLines() + summary.unreadableInputs() > 0) {
    html += "<p class=\"bad-input\"><strong>" + std::to_string(summary.skippedLines()) +
            " line(s) held no readable record and " + std::to_string(summary.unreadableInputs()) +
            " file(s) could not be read</strong>: see Input below. Every valid record was counted.</p>\n";
  }
  html += "<div class=\"grid\">\n";
  for (const auto& chart : sections) {
    html += "<section><h2>" + std::string(chart.title) + "</h2>";
    if (std::string_view(chart.id) == "board-time") {
      html += "<p class=\"note\">" + Html(TimeNote(summary)) + "</p>";
    }
    html += "<div class=\"chart\" id=\"chart-" + std::string(chart.id) + "\"></div></section>\n";
  }
  html += "</div>\n<h2>Yield per day and station</h2>\n" + YieldTable(summary);
  html += "<h2>Failed boards</h2>\n" + FailedTable(summary);
  html += SkippedSection(summary);
  // The libraries come after every chart div, in dependency order: vega, then vega-lite, then
  // vega-embed.
  html += "<script>" + InlineScript(scripts.vega) + "</script>\n";
  html += "<script>" + InlineScript(scripts.vegaLite) + "</script>\n";
  html += "<script>" + InlineScript(scripts.vegaEmbed) + "</script>\n";
  // The chart data and the draw script come last, in one element, so reportChartViews is defined
  // before kDrawCharts reads it.
  html += "<script>var reportChartViews = " + ScriptJson(chartViews) + ";\n" + kDrawCharts +
          "</script>\n</body></html>\n";
  return html;
}

}  // namespace tamsel
