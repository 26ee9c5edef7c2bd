/*
 * Test support for the module tests: hex helpers that build and read DNP3 frames, and a fixture
 * that makes the module, feeds it octets and collects what it sends and reports. The constructor
 * sets a host send hook that records each outgoing frame in file-level lists, along with how many
 * values the Result list held at that moment. Those lists and the pointer to the Result list
 * persist across calls and are reset in both the constructor and the destructor. TakeSent empties
 * them, so ValuesAtSend has to be read before TakeSent.
 */
#include "ModuleFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dnp3/config/RequestConfig.h"
#include "dnp3/link/LinkFrame.h"
#include "dnp3/master/MasterSettings.h"
#include "platform/SharedMemory.h"

namespace zym::test {

namespace {
std::vector<Bytes> gSent;
std::vector<int> gValuesAtSend;
const TzymParamsList* gResult = nullptr;

int32_t CaptureSend(uint32_t, uint32_t, int32_t, int32_t, int32_t, const uint8_t* data, int32_t size) {
  gSent.emplace_back(data, data + size);
  // The count shows whether a frame left before or after a packet's values reached the host; with
  // no fixture alive it is 0.
  gValuesAtSend.push_back(gResult ? gResult->Count() : 0);
  return 0;
}
}  // namespace

Bytes Hex(const std::string& text) {
  Bytes out;
  unsigned value = 0;
  int digits = 0;
  for (char c : text) {
    if (c == ' ') continue;
    // Assumes each non-space character is a hex digit; `| 0x20` makes upper- and lower-case
    // letters equal. For "0A": 0*16+0 = 0, then 0*16+10 = 10, giving one octet 0x0A. A trailing
    // odd digit is dropped.
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    if (++digits == 2) {
      out.push_back(static_cast<uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

std::string HexOf(const Bytes& bytes) {
  std::string text;
  char part[4];
  for (uint8_t b : bytes) {
    // Only the first octet has no leading space, so the output is "05 64 0A" and matches Hex
    // input.
    std::snprintf(part, sizeof part, text.empty() ? "%02X" : " %02X", b);
    text += part;
  }
  return text;
}

uint8_t SequenceOf(const Bytes& frame) {
  const TLinkUserData user = GatherUserData(frame);
  // Data[0] is the transport header and Data[1] the application control, whose low four bits are
  // the sequence; 0xFF means there is no application control.
  return user.Data.size() > 1 ? user.Data[1] & 0x0F : 0xFF;
}

Bytes WithSequence(const Bytes& frame, uint8_t sequence) {
  TLinkUserData user = GatherUserData(frame);
  if (user.Data.size() < 2) return frame;
  // Keeps the upper four control bits (FIR, FIN, CON, UNS) and replaces only the sequence.
  user.Data[1] = static_cast<uint8_t>((user.Data[1] & 0xF0) | (sequence & 0x0F));
  const TLinkFrame link = LinkFrameAt(frame, ScanLink(frame, 0));
  return MakeLinkFrame(link.Control, link.Dest, link.Src, user.Data);
}

Bytes Frame(uint16_t src, uint16_t dest, const Bytes& userData, uint8_t control) {
  // MakeLinkFrame takes dest before src, the reverse of this helper's order.
  return MakeLinkFrame(control, dest, src, userData);
}

std::string RequestXml(const std::string& inner) { return "<Request>" + inner + "</Request>"; }

std::string ConfigXml(const std::vector<std::string>& requests) {
  std::string text = "<MODBUSRTUQUERY>";
  for (const std::string& r : requests) text += r;
  return text + "</MODBUSRTUQUERY>";
}

ModuleFixture::ModuleFixture() : module(std::make_unique<TaPlugin>(nullptr, nullptr)) {
  gSent.clear();
  gValuesAtSend.clear();
  gResult = &result;
  module->HostSendDataEx = &CaptureSend;
  module->ModuleEnabled[0] = true;
  module->ModuleEnabled[1] = true;
  rec.StructSize = sizeof rec;
  rec.Result.Kind = dkListObject;
  rec.Result.Ptr = reinterpret_cast<uintptr_t>(&result);
}

ModuleFixture::~ModuleFixture() {
  module.reset();
  // Only blocks taken from SharedAlloc in DeliverInDataBlock are freed here.
  if (rec.Data.Kind == dkBuffer) SharedFree(reinterpret_cast<void*>(rec.Data.Ptr));
  gSent.clear();
  gValuesAtSend.clear();
  gResult = nullptr;
}

TSerialPortDM& ModuleFixture::Source(const std::string& xml, int32_t id) {
  auto* c = new TSerialPortDM(module.get(), id, "source", "the source");
  c->SetMasterSettings(ParseMasterSettings(xml, {}));
  c->SetRequests(ParseRequestConfig(xml, {}));
  c->UpdateQueueTimer();
  // The first source made becomes the default target of Deliver and TickAfter; later ones are
  // reached only through the returned reference.
  if (!port) port = c;
  return *c;
}

void ModuleFixture::Deliver(const Bytes& octets, TSerialPortDM* to) {
  (to ? to : port)->ReceiveData(octets.data(), static_cast<int32_t>(octets.size()), &rec);
}

void ModuleFixture::DeliverInDataBlock(const Bytes& octets, TSerialPortDM* to) {
  // The host's buffer comes from the allocator it shares with the plug-in,
  // which grows it in place of the octets.
  if (rec.Data.Kind == dkBuffer) SharedFree(reinterpret_cast<void*>(rec.Data.Ptr));
  // At least one octet, so an empty delivery still gets a block.
  void* block = SharedAlloc(std::max<size_t>(octets.size(), 1));
  std::memcpy(block, octets.data(), octets.size());
  rec.Data = {};
  rec.Data.Kind = dkBuffer;
  rec.Data.Size = static_cast<int32_t>(octets.size());
  rec.Data.Ptr = reinterpret_cast<uintptr_t>(block);
  (to ? to : port)->ReceiveData(static_cast<const uint8_t*>(block), rec.Data.Size, &rec);
}

void ModuleFixture::TickAfter(uint64_t ms, TSerialPortDM* which) {
  tick.Advance(ms);
  (which ? which : port)->QueueTick();
}

std::vector<Bytes> ModuleFixture::TakeSent() {
  std::vector<Bytes> sent;
  sent.swap(gSent);
  gValuesAtSend.clear();
  return sent;
}

std::vector<int> ModuleFixture::ValuesAtSend() const { return gValuesAtSend; }

std::vector<Bytes> ModuleFixture::TakeReads() {
  std::vector<Bytes> reads;
  for (Bytes& f : TakeSent())
    if (f.size() > 14 && f[3] == 0xC4 && f[12] == 0x01) reads.push_back(std::move(f));
  return reads;
}

std::vector<std::vector<std::string>> ModuleFixture::Rows() const {
  // Begins with one row; each row marker opens the next. Items a, marker, b, marker give
  // [[a],[b],[]], and the trailing empty row is dropped.
  std::vector<std::vector<std::string>> rows(1);
  for (int i = 0; i < result.Count(); ++i) {
    const TzymParamsListItem* item = result.GetItem(i);
    if (item->IsRowMarker()) {
      rows.emplace_back();
      continue;
    }
    rows.back().push_back(item->Name + "=" + item->Value().ToAnsi());
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::string ModuleFixture::LogText() const { return module->LogLines.Text(); }

}  // namespace zym::test
