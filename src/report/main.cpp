// tamselwin-report: reads TamselWin records of any number of stations and
// writes one self-contained HTML yield report (src/report/report_run.h).

#include <string>
#include <vector>

#include "report/report_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return tamsel::RunReport(arguments);
}
