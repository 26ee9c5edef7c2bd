#pragma once
// What a packet becomes outside plughost: its JSON line, published to
// PREFIX/SOURCE/MEMORY, and each point's latest state, retained at
// PREFIX/SOURCE/points/NAME and shown on the live page.
#include <string>
#include <utility>
#include <vector>

#include "output/Packet.h"

namespace plughost {

struct TPacketMessages {
  std::string Memory;  // the packet's MEMORY, "packet" when it has none
  std::string Line;    // the JSON line, without its end of line
  std::vector<std::pair<std::string, std::string>> Points;  // the point's name (UTF-8), its JSON
};

void MakePacketMessages(const TPacket& p, TPacketMessages& out);

// The MQTT topic level of a name: "/", "+" and "#" become "_", an empty name "_".
std::string TopicLevel(const std::string& name);
// PREFIX/SOURCE/... for the packet's line (MEMORY), a point (points/NAME) or the stats.
std::string PacketTopic(const std::string& prefix, const std::string& source, const std::string& memory);
std::string PointTopic(const std::string& prefix, const std::string& source, const std::string& point);
std::string StatsTopic(const std::string& prefix, const std::string& source);

}  // namespace plughost
