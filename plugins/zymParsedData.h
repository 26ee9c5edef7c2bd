#pragma once
// A parsed data packet: the named values of one decoded response plus the
// raw text they came from; and the standard values every packet may carry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/zymParamLst.h"

namespace zym {

// Placed between the raw texts of consecutive packets in the Data block.
constexpr std::string_view PacketSeparator = "<{[::]}>";

// A packet list is filled and emptied for every fragment: it keeps the
// items it empties and fills them again, names and all, so that a steady
// stream of packets of one shape stops allocating.
class TParsedDataList : public TzymParamsList {
 public:
  TParsedDataList() = default;
  ~TParsedDataList() override;

  std::string RawText;

  void Clear() override;
  void AppendRawText(std::string_view text);

 protected:
  TzymParamsListItem* MakeItem(std::string_view name, const Variant& value) override;

 private:
  std::vector<TzymParamsListItem*> FSpare;  // emptied items of the plain item class, owned
};

// Appends FULL_DATA_PACKET, DATA_PACKET (when not empty), DATE_TIME_STAMP,
// DATA_SOURCE_ID, DATA_SOURCE_FULL_NAME, CLIENTID (when not 0) and
// DATA_SOURCE_NAME to List; returns how many were appended (0 without a list).
int AddStandardValues(TzymParamsList* list, const std::string& fullPacket, const std::string& dataPacket,
                      uint32_t dataSourceId, uint32_t clientId, const std::string& dataSourceName,
                      const std::string& dataSourceFullName, const std::string& clientDataSourceName);

// The local date and time of a moment (milliseconds since 1970-01-01 UTC)
// as an OLE date (days since 1899-12-30), to the millisecond.
double OleDateOf(int64_t unixMs);
// The same for now, as the wall clock (plugins/zymWallClock.h) tells it.
double NowAsOleDate();

}  // namespace zym
