#include "plugins/zymParsedData.h"

#include <algorithm>
#include <ctime>
#include <typeinfo>

#include "platform/LocalTime.h"
#include "plugins/zymWallClock.h"

namespace zym {

TParsedDataList::~TParsedDataList() {
  for (TzymParamsListItem* item : FSpare) delete item;
}

void TParsedDataList::Clear() {
  const size_t kept = FSpare.size();
  DetachItems(FSpare);
  // Only plain items are filled again; their values go now.
  size_t end = kept;
  for (size_t i = kept; i < FSpare.size(); ++i) {
    TzymParamsListItem* item = FSpare[i];
    if (typeid(*item) != typeid(TzymParamsListItem)) {
      delete item;
      continue;
    }
    item->SetValue(Variant());
    FSpare[end++] = item;
  }
  FSpare.resize(end);
  // Taken from the back: the next packet's first value gets this one's
  // first item, and with the same name keeps its name and key as they are.
  std::reverse(FSpare.begin() + static_cast<std::ptrdiff_t>(kept), FSpare.end());
  RawText.clear();
}

TzymParamsListItem* TParsedDataList::MakeItem(std::string_view name, const Variant& value) {
  if (FSpare.empty() || ItemClass() != &NewParamsListItem) return TzymParamsList::MakeItem(name, value);
  TzymParamsListItem* item = FSpare.back();
  item->Reset(name, value);  // stays kept should this fail
  FSpare.pop_back();
  return item;
}

void TParsedDataList::AppendRawText(std::string_view text) {
  if (!RawText.empty()) RawText += PacketSeparator;
  RawText += text;
}

double OleDateOf(int64_t unixMs) {
  // Days from 1899-12-30 to 1970-01-01, then the local calendar time as if
  // UTC: the zone moves whole seconds, the milliseconds stay.
  constexpr double kEpochOffset = 25569.0;
  constexpr int64_t kMsPerDay = 86400000;
  const int64_t ms = (unixMs % 1000 + 1000) % 1000;
  const auto seconds = static_cast<std::time_t>((unixMs - ms) / 1000);
  const int64_t localMs = static_cast<int64_t>(LocalCalendarSeconds(seconds)) * 1000 + ms;
  return kEpochOffset + static_cast<double>(localMs) / kMsPerDay;
}

double NowAsOleDate() { return OleDateOf(WallClockMs()); }

int AddStandardValues(TzymParamsList* list, const std::string& fullPacket, const std::string& dataPacket,
                      uint32_t dataSourceId, uint32_t clientId, const std::string& dataSourceName,
                      const std::string& dataSourceFullName, const std::string& clientDataSourceName) {
  if (!list) return 0;
  const int before = list->Count();
  if (!fullPacket.empty()) list->Add("FULL_DATA_PACKET", Variant::FromAnsi(fullPacket));
  if (!dataPacket.empty()) list->Add("DATA_PACKET", Variant::FromAnsi(dataPacket));
  list->Add("DATE_TIME_STAMP", Variant::FromDate(NowAsOleDate()));
  list->Add("DATA_SOURCE_ID", Variant::FromUInt32(dataSourceId));
  list->Add("DATA_SOURCE_FULL_NAME", Variant::FromAnsi(dataSourceFullName));
  if (clientId != 0) list->Add("CLIENTID", Variant::FromUInt32(clientId));
  list->Add("DATA_SOURCE_NAME", Variant::FromAnsi(clientId != 0 ? clientDataSourceName : dataSourceName));
  return list->Count() - before;
}

}  // namespace zym
