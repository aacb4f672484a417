// A strict reading of the OpenMetrics text format (metric families of
// gauges and counters with TYPE, UNIT and HELP, labelled samples, "# EOF"),
// for tests of what Ostrel prints: the first fault found, or "" for none.
#pragma once

#include <string>

std::string OpenMetricsFault(const std::string& text);
