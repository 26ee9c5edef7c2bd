#pragma once
// One parsed data packet as plughost prints it, and its three printed forms.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Options.h"
#include "zymparams.h"

namespace plughost {

// The printable type of a value: u8 u16 u32 i16 i32 i64 f64 bool datetime string.
enum class TValueType { U8, U16, U32, I16, I32, I64, F64, Bool, DateTime, String, Null };

struct TPacketValue {
  std::string Name;
  TValueType Type = TValueType::Null;
  int64_t Int = 0;       // integer kinds and bool (0 or 1)
  double Real = 0;       // f64, and datetime as days since 1899-12-30
  std::string Text;      // string (UTF-8)
  std::string Octets;    // string: the plug-in's 8-bit text (Windows-1252), e.g. a raw frame
};

struct TPacket {
  uint32_t DataSource = 0;
  std::chrono::system_clock::time_point Received;
  std::vector<TPacketValue> Values;
};

const char* TypeName(TValueType type);
// The 8-bit text of a BSTR in the plug-in's code page (Windows-1252).
std::string BstrToWindows1252(const zymBSTR text);
TPacketValue ValueFromVariant(const std::string& name, const zymVARIANT& v);

// "2026-12-14T20:41:00.123Z" (UTC) and "2026-12-14T20:41:00.123" (a date of
// the variant kind, which carries no zone).
std::string IsoTime(std::chrono::system_clock::time_point t);
std::string IsoOleDate(double days);

std::string ValueText(const TPacketValue& v);  // the value as printed (no quotes)
std::string FormatJsonLine(const TPacket& p);
std::string CsvHeader();
std::string FormatCsv(const TPacket& p);
std::string FormatTable(const TPacket& p, uint64_t number);

// The printed form of a packet in the chosen format (each line ends in \n).
// Text with control characters (a raw frame) is written as hex octets in
// the csv and table forms and escaped in JSON.
std::string FormatPacket(TFormat format, const TPacket& p, uint64_t number);

}  // namespace plughost
