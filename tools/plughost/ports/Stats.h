#pragma once
// The statistics of the data sources in the forms they leave plughost in:
// the closing line on stderr, the Prometheus text format of /metrics and
// the JSON of a source's stats message. Pure functions of a snapshot.
#include <cstdint>
#include <string>
#include <vector>

#include "ports/LineWatch.h"

namespace plughost {

struct TSourceStats {
  uint32_t Id = 0;    // the data source, from 1
  std::string Name;   // its name: port1, or the sources file's
  std::string Port;   // the port as given: HOST:PORT, a device, a file
  TLineCounts Counts;
};

// "port 1 (127.0.0.1:20000): 16 polls, ..." (the closing line, without its "info: plughost: ")
std::string StatsLine(const TSourceStats& stats);

// Every source's figures as Prometheus metrics (text format 0.0.4), each
// labelled with source="NAME" and port="PORT".
std::string PrometheusText(const std::vector<TSourceStats>& sources);

// One source's figures as one JSON object:
// {"data_source": 1, "name": "port1", "port": "...", "state": "answering", "polls": 16, ..., "last_iin": "9000",
//  "round_trip_ms": {"min": 1.2, "mean": 2.0, "max": 3.1}}
std::string StatsJson(const TSourceStats& stats);

// "connecting" before the first answer, "answering", or "not answering"
// when the last request had no answer.
const char* SourceState(const TLineCounts& counts);

// Text in a JSON string or a Prometheus label value, escaped (without the quotes).
std::string JsonEscaped(const std::string& text);

}  // namespace plughost
