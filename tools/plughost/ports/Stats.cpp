/*
 * Turns every data source's line counts into text: a log line, Prometheus exposition text, and one
 * JSON object per source. The counters share one table, kCounters, whose member pointers let each
 * output loop over the same fields with their names and help texts. The IIN and round-trip values
 * are written separately because they may be absent.
 */
#include "ports/Stats.h"

#include <cstdio>

#include "output/Packet.h"
#include "output/ValueText.h"

namespace plughost {

namespace {

struct TCounter {
  const char* Name;  // after plughost_, before _total
  const char* Help;
  // Read as s.Counts.*Field, so each output needs no case per counter.
  uint64_t TLineCounts::*Field;
  const char* JsonKey;
};

constexpr TCounter kCounters[] = {
    {"polls", "Requests sent to the outstation", &TLineCounts::Polls, "polls"},
    {"answers", "Responses carrying the sequence of the request that waited", &TLineCounts::Answers, "answers"},
    {"timeouts", "Requests followed by the next one before their answer came", &TLineCounts::Timeouts, "timeouts"},
    {"crc_errors", "Received frames whose header or a data block fails its CRC", &TLineCounts::CrcErrors,
     "crc_errors"},
    {"events", "Responses whose first object is an event object", &TLineCounts::Events, "events"},
    {"unsolicited", "Unsolicited responses", &TLineCounts::Unsolicited, "unsolicited"},
    {"confirms", "Application confirms sent", &TLineCounts::Confirms, "confirms"},
    {"discarded_fragments", "Fragments whose segments did not join", &TLineCounts::DiscardedFragments,
     "discarded_fragments"},
    {"reconnects", "Times the port opened again after it had closed", &TLineCounts::Reconnects, "reconnects"},
};

std::string Labels(const TSourceStats& s) {
  // Both label values go through JsonEscaped before they sit between double quotes.
  return "{source=\"" + JsonEscaped(s.Name) + "\",port=\"" + JsonEscaped(s.Port) + "\"}";
}

// Microseconds divided by a million: 1204 us is 0.001204 before AppendFinite writes it.
std::string Seconds(std::chrono::microseconds us) {
  std::string text;
  AppendFinite(text, static_cast<double>(us.count()) / 1e6);
  return text;
}

// Microseconds divided by a thousand: 1204 us is 1.204.
std::string Ms(std::chrono::microseconds us) {
  std::string text;
  AppendFinite(text, static_cast<double>(us.count()) / 1e3);
  return text;
}

}  // namespace

std::string JsonEscaped(const std::string& text) {
  std::string out = text;
  // Escaping starts at offset 0, so the whole copy is escaped.
  EscapeJsonFrom(out, 0);
  return out;
}

const char* SourceState(const TLineCounts& c) {
  // Answering comes first. Otherwise a source that has neither answered nor reported unsolicited
  // is still "connecting", and one that has is "not answering", as after a timeout clears
  // Answering.
  if (c.Answering) return "answering";
  return c.Answers == 0 && c.Unsolicited == 0 ? "connecting" : "not answering";
}

std::string StatsLine(const TSourceStats& s) {
  return "port " + std::to_string(s.Id) + " (" + s.Port + "): " + CountsText(s.Counts);
}

std::string PrometheusText(const std::vector<TSourceStats>& sources) {
  std::string out;
  // Each counter gets its HELP and TYPE lines once, then one sample per source, such as
  // plughost_polls_total{source="a",port="p"} 12.
  for (const TCounter& c : kCounters) {
    out += "# HELP plughost_" + std::string(c.Name) + "_total " + c.Help + "\n";
    out += "# TYPE plughost_" + std::string(c.Name) + "_total counter\n";
    for (const TSourceStats& s : sources)
      out += "plughost_" + std::string(c.Name) + "_total" + Labels(s) + " " + std::to_string(s.Counts.*c.Field) + "\n";
  }
  out += "# HELP plughost_last_iin The internal indications of the last response, IIN1 * 256 + IIN2\n";
  out += "# TYPE plughost_last_iin gauge\n";
  // A source with no response yet gets no IIN sample.
  for (const TSourceStats& s : sources)
    if (s.Counts.LastIin) out += "plughost_last_iin" + Labels(s) + " " + std::to_string(*s.Counts.LastIin) + "\n";
  out += "# HELP plughost_round_trip_seconds From a request to the first frame of its answer\n";
  out += "# TYPE plughost_round_trip_seconds summary\n";
  // Sum and count are written for every source, both zero before the first round trip.
  for (const TSourceStats& s : sources) {
    const TRoundTrip& rt = s.Counts.RoundTrip;
    const std::string labels = Labels(s);
    out += "plughost_round_trip_seconds_sum" + labels + " " + Seconds(rt.Sum) + "\n";
    out += "plughost_round_trip_seconds_count" + labels + " " + std::to_string(rt.Count) + "\n";
  }
  // which[1] tells the two apart: 'i' for "min", 'a' for "max".
  for (const char* which : {"min", "max"}) {
    out += "# HELP plughost_round_trip_" + std::string(which) + "_seconds The " +
           (which[1] == 'i' ? "shortest" : "longest") + " round trip so far\n";
    out += "# TYPE plughost_round_trip_" + std::string(which) + "_seconds gauge\n";
    for (const TSourceStats& s : sources)
      if (s.Counts.RoundTrip.Count)
        out += "plughost_round_trip_" + std::string(which) + "_seconds" + Labels(s) + " " +
               Seconds(which[1] == 'i' ? s.Counts.RoundTrip.Min : s.Counts.RoundTrip.Max) + "\n";
  }
  return out;
}

std::string StatsJson(const TSourceStats& s) {
  std::string out = "{\"data_source\": " + std::to_string(s.Id) + ", \"name\": \"" + JsonEscaped(s.Name) +
                    "\", \"port\": \"" + JsonEscaped(s.Port) + "\", \"state\": \"" + SourceState(s.Counts) + "\"";
  // The JSON keys come from the same table as the Prometheus names, in the same order.
  for (const TCounter& c : kCounters) out += ", \"" + std::string(c.JsonKey) + "\": " + std::to_string(s.Counts.*c.Field);
  out += ", \"last_iin\": ";
  if (s.Counts.LastIin) {
    char iin[8];
    // The IIN is written as a quoted hex string such as "9000", and as null before any response.
    std::snprintf(iin, sizeof iin, "\"%04X\"", *s.Counts.LastIin);
    out += iin;
  } else {
    out += "null";
  }
  const TRoundTrip& rt = s.Counts.RoundTrip;
  out += ", \"round_trip_ms\": ";
  // round_trip_ms is null until the first answered request, rather than an object of zeros.
  out += rt.Count ? "{\"min\": " + Ms(rt.Min) + ", \"mean\": " + Ms(rt.Mean()) + ", \"max\": " + Ms(rt.Max) + "}"
                  : std::string("null");
  out += "}";
  return out;
}

}  // namespace plughost
