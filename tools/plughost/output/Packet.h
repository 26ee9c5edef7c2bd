#pragma once
// One parsed data packet as plughost prints it, and its three printed forms.
//
// A packet is a row of the Result list the plug-in filled: its values stay
// in that list (THostList) and the packet only names the range. Printing
// appends to a string the caller keeps, so that a host printing packet
// after packet reuses one buffer and allocates nothing per value.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/ValueText.h"
#include "plugin/HostList.h"
#include "setup/Options.h"
#include "zymparams.h"

namespace plughost {

struct TPacket {
  uint32_t DataSource = 0;
  std::chrono::system_clock::time_point Received;
  const THostList* List = nullptr;  // holds the values: items First to End - 1
  int First = 0;
  int End = 0;

  int Count() const { return End - First; }
  const TItem& Value(int i) const { return List->At(First + i); }
};

// The packets of one delivery and the list their values are in. Kept from
// delivery to delivery, it keeps its storage too.
struct TPacketBatch {
  THostList Values;
  std::vector<TPacket> Packets;

  void Clear() {
    Packets.clear();
    Values.Clear();
  }
};

// The values that carry the raw frames a packet was decoded from
// (FULL_DATA_PACKET, DATA_PACKET): printed only when asked for.
bool IsRawFrameValue(const TItem& item);

struct TPrintChoice {
  TFormat Format = TFormat::Jsonl;
  bool Raw = false;  // print the raw frame values as well
};

// Whether the choice prints the value.
bool Printed(const TPrintChoice& choice, const TItem& item);

// The zone of a packet's date value: the plug-in's stamp DATE_TIME_STAMP is
// local time, every other date is UTC.
TZone ZoneOf(const TItem& item);

// For the values IIN1 and IIN2 (one octet each): "  [NAME, NAME]" with the
// names of the set bits; nothing for other values or no set bit.
void AppendIinBits(std::string& out, std::string_view name, const zymVARIANT& v);

// Escapes the text of out from `from` on for a JSON string, in place.
void EscapeJsonFrom(std::string& out, size_t from);

// A value as JSON: a number, true/false, null, or a quoted text or date.
void AppendJsonValue(std::string& out, const zymVARIANT& v, TZone zone);

std::string CsvHeader();

// Appends the printed form of a packet in the chosen format (each line ends
// in \n); number is the packet's number in the output. All text is UTF-8:
// names come from the plug-in's code page. Text with control characters (a
// raw frame) is written as hex octets of the plug-in's 8-bit text in the csv
// and table forms and escaped in JSON.
void AppendPacket(std::string& out, const TPrintChoice& choice, const TPacket& p, uint64_t number);
std::string FormatPacket(const TPrintChoice& choice, const TPacket& p, uint64_t number);

}  // namespace plughost
