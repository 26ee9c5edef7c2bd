// The data path of TzymPlugin: ProcessData's work on a found instance and the
// hand-back of parsed packets into the caller's record.
#include <cstdlib>
#include <cstring>

#include "base/zymExceptions.h"
#include "plugins/zymParsedData.h"
#include "plugins/zymPluginCall.h"
#include "plugins/zymPluginModule.h"
#include "platform/SharedMemory.h"

namespace zym {

namespace {
// Packet texts written into a Data block by this thread; the data path
// compares it before and after the module's hook. Per thread, because one
// instance may process data on several threads at once.
thread_local unsigned tlsPacketTextWrites = 0;

bool EndsWithSeparator(const uint8_t* buffer, int32_t size) {
  return size >= static_cast<int32_t>(PacketSeparator.size()) &&
         std::memcmp(buffer + size - PacketSeparator.size(), PacketSeparator.data(), PacketSeparator.size()) == 0;
}

// Writes Text (after the separator when asked) into the Data block's buffer,
// growing it through the allocator the host shares.
void AppendToDataBuffer(TPluginDataBlock& data, const std::string& text, bool append) {
  auto* buffer = reinterpret_cast<uint8_t*>(data.Ptr);
  const bool hasBuffer = data.Kind == dkBuffer && data.Size > 0 && buffer;
  bool separator = false;
  size_t newSize;
  if (hasBuffer && append) {
    separator = !EndsWithSeparator(buffer, data.Size);
    newSize = data.Size + text.size() + (separator ? PacketSeparator.size() : 0);
  } else {
    newSize = text.size();
    if (hasBuffer) data.Size = 0;
  }
  // At least one byte: a zero-size realloc may free the host's buffer and
  // answer nullptr, and an empty text still hands the host a buffer.
  const size_t allocSize = newSize == 0 ? 1 : newSize;
  void* grown = hasBuffer ? SharedRealloc(buffer, allocSize) : SharedAlloc(allocSize);
  if (!grown) throw std::bad_alloc();
  buffer = static_cast<uint8_t*>(grown);
  if (!hasBuffer) {
    data.Kind = dkBuffer;
    data.Size = 0;
  }
  data.Ptr = reinterpret_cast<uintptr_t>(buffer);
  uint8_t* at = buffer + data.Size;
  if (separator) {
    std::memcpy(at, PacketSeparator.data(), PacketSeparator.size());
    at += PacketSeparator.size();
  }
  std::memcpy(at, text.data(), text.size());
  data.Size = static_cast<int32_t>(newSize);
  ++tlsPacketTextWrites;
}

bool IsListBlock(uint8_t kind) {
  return kind == dkList || kind == dkListObject || kind == dkListIntf;
}
}  // namespace

bool TzymPlugin::DeliverPacket(TPluginCallRec* rec, TParsedDataList& packet, bool append) {
  TIntfRef<IzymParamsListA> result = BlockListIntf(rec->Result);
  if (!result) return false;
  if (!packet.RawText.empty()) AppendToDataBuffer(rec->Data, packet.RawText, append);
  ++rec->Result.Count;
  if (!append) result->lpVtbl->Clear(result.Get());
  TzymParamsListWrap* own = TzymParamsListWrap::FromInterface(result.Get());
  if ((rec->CallFlags & ZYM_CALLFLAG_PARAMS_INTF) || !own) {
    CopyListItems(packet, result.Get());
  } else {
    own->List()->TakeList(packet);
  }
  return true;
}

int32_t TzymPlugin::ProcessDataCall(TPluginCallRec* rec) {
  int32_t result = 0;
  const TPluginDataBlock dataAsPassed = rec->Data;
  TPluginCall call(rec);
  const unsigned writesBefore = tlsPacketTextWrites;
  const uint8_t callTypes = rec->CallTypes;
  TPluginDataBlock& data = rec->Data;

  if (callTypes != 0) {
    if (!(callTypes & ZYM_CT_KEEP_EMPTY_LIST) && data.Ptr && IsListBlock(data.Kind)) {
      TIntfRef<IzymParamsListA> input = BlockListIntf(data);
      if (input && input->lpVtbl->GetCount(input.Get()) == 0) data.Ptr = 0;
    }
    const bool required = callTypes & ZYM_CT_DATA_REQUIRED;
    if (required && data.Ptr == 0) {
      const std::string noData = MsgNoData.Get();
      if (!noData.empty()) AddLog(lkWarning, noData);
    } else if (OnProcessData) {
      const bool report = callTypes & (ZYM_CT_DATA_REQUIRED | ZYM_CT_REPORT_COMPLETE);
      try {
        OnProcessData(*this, rec, result);
        if (result > 0 && data.Ptr == 0) result = 0;
        if (report) {
          const std::string note = (result < 0 ? MsgWriteCompleteError : MsgWriteComplete).Get();
          if (!note.empty()) AddLog(result < 0 ? lkWarning : lkInfo, note);
        }
      } catch (...) {
        result = -3;
        const std::string note = MsgWriteCompleteError.Get();
        if (!note.empty()) AddLog(lkWarning, CurrentErrorMessage() + ": " + note);
      }
    } else if (callTypes & ZYM_CT_COPY_DATA) {
      rec->Result = dataAsPassed;
    }
  }
  // The input counts as consumed unless packet text went into the Data block:
  // a buffer grown in place keeps its address, so the address tells nothing.
  if (tlsPacketTextWrites == writesBefore) data.Ptr = 0;
  return result;
}

}  // namespace zym
