/*
 * Builds a packet's MQTT messages: its JSON line without the newline, its readable MEMORY header
 * value for the packet topic, and one JSON state per point after the header, with raw frames
 * skipped. The topic helpers join the prefix with levels that have their separators and wildcards
 * replaced.
 */
#include "output/PacketMessages.h"

#include "output/PacketPoints.h"

namespace plughost {

void MakePacketMessages(const TPacket& p, TPacketMessages& out) {
  out.Line.clear();
  // Always JSON without raw frames, whatever the printed format; the number is 0 because a JSON
  // line shows none.
  AppendPacket(out.Line, {TFormat::Jsonl, false}, p, 0);
  if (!out.Line.empty() && out.Line.back() == '\n') out.Line.pop_back();
  const int headerEnd = HeaderEnd(p);
  out.Memory.clear();
  if (const TItem* memory = HeaderValue(p, headerEnd, "MEMORY"))
    AppendReadable(out.Memory, memory->Value.Raw(), TZone::Utc);
  // A missing or empty MEMORY gives "packet".
  if (out.Memory.empty()) out.Memory = "packet";
  out.Points.clear();
  for (int i = headerEnd; i < p.Count();) {
    if (IsRawFrameValue(p.Value(i))) {
      ++i;
      continue;
    }
    const TPointValues point = PointAt(p, i);
    std::string name, json;
    AppendName(name, point.Base);
    AppendPointJson(json, p, point);
    out.Points.emplace_back(std::move(name), std::move(json));
    // A point can span several values; the loop goes on at the value after its range.
    i = point.End;
  }
}

std::string TopicLevel(const std::string& name) {
  std::string level = name.empty() ? "_" : name;
  // "a/b#" becomes "a_b_", so a name can neither add topic levels nor act as a wildcard.
  for (char& c : level)
    if (c == '/' || c == '+' || c == '#') c = '_';
  return level;
}

std::string PacketTopic(const std::string& prefix, const std::string& source, const std::string& memory) {
  return prefix + "/" + TopicLevel(source) + "/" + TopicLevel(memory);
}

std::string PointTopic(const std::string& prefix, const std::string& source, const std::string& point) {
  return prefix + "/" + TopicLevel(source) + "/points/" + TopicLevel(point);
}

std::string StatsTopic(const std::string& prefix, const std::string& source) {
  return prefix + "/" + TopicLevel(source) + "/stats";
}

}  // namespace plughost
