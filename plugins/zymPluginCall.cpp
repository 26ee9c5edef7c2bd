/*
 * Switches an export call record to interface-only lists for as long as the call lasts. The
 * constructor copies the record, then either wraps a raw Params list or adds a reference to a
 * passed interface. It also repoints raw-list Data and Result blocks at interface pointers held in
 * this object. The destructor puts back CallFlags, a wrapped Params and each switched block.
 */
#include "plugins/zymPluginCall.h"

#include <cstring>

namespace zym {

TPluginCall::TPluginCall(TPluginCallRec* rec) : rec_(rec) {
  if (!rec_) return;
  std::memcpy(&copy_, rec_, sizeof copy_);
  AdaptParams();
  AdaptBlock(rec_->Data, data_);
  AdaptBlock(rec_->Result, result_);
}

void TPluginCall::AdaptParams() {
  void* params = rec_->Params;
  if (!params) return;
  if (IsParamsListObject(params)) {
    *paramsIntf_.Out() = NewParamsListIntfA(static_cast<TzymParamsList*>(params), true);
    paramsRef_ = paramsIntf_.Get();
    paramsWrapped_ = true;
    // Params now addresses paramsRef_, a member, so the record stays usable only while this object
    // lives.
    rec_->Params = &paramsRef_;
    return;
  }
  IzymParamsListA* intf = *static_cast<IzymParamsListA**>(params);
  if (intf) intf->lpVtbl->AddRef(intf);
  *paramsIntf_.Out() = intf;
  // The flag records that Params was the host's own interface; DeliverPacket then copies items
  // into the result instead of handing over its list.
  rec_->CallFlags |= ZYM_CALLFLAG_PARAMS_INTF;
}

bool HoldsRawList(const TPluginDataBlock& block) {
  return (block.Kind == dkList || block.Kind == dkListObject) &&
         IsParamsListObject(reinterpret_cast<const void*>(block.Ptr));
}

void TPluginCall::AdaptBlock(TPluginDataBlock& block, SwitchedBlock& saved) {
  const void* p = reinterpret_cast<const void*>(block.Ptr);
  if (!HoldsRawList(block)) return;
  *saved.intf.Out() = NewParamsListIntfA(static_cast<TzymParamsList*>(const_cast<void*>(p)), true);
  saved.ref = saved.intf.Get();
  saved.switched = true;
  saved.kind = block.Kind;
  saved.ptr = block.Ptr;
  block.Kind = dkListIntf;
  block.Ptr = reinterpret_cast<uintptr_t>(&saved.ref);
}

void TPluginCall::RestoreBlock(TPluginDataBlock& block, SwitchedBlock& saved) {
  // A block the call pointed elsewhere is left as it is now; only a block that still addresses
  // saved.ref gets its original kind and pointer back.
  if (saved.switched && block.Ptr == reinterpret_cast<uintptr_t>(&saved.ref)) {
    block.Kind = saved.kind;
    block.Ptr = saved.ptr;
  }
  saved.intf.Reset();
}

TPluginCall::~TPluginCall() {
  if (!rec_) return;
  rec_->CallFlags = copy_.CallFlags;
  if (paramsWrapped_) rec_->Params = copy_.Params;
  RestoreBlock(rec_->Data, data_);
  RestoreBlock(rec_->Result, result_);
  paramsIntf_.Reset();
}

TIntfRef<IzymParamsListA> BlockListIntf(const TPluginDataBlock& block) {
  const void* p = reinterpret_cast<const void*>(block.Ptr);
  switch (block.Kind) {
    case dkList:
    case dkListObject:
      // A block whose Ptr holds no raw list (none at all included) has no
      // list: such memory must not be read as one, and packets put into a
      // list of our own would never reach the host.
      if (!HoldsRawList(block)) return TIntfRef<IzymParamsListA>();
      return TIntfRef<IzymParamsListA>(
          NewParamsListIntfA(static_cast<TzymParamsList*>(const_cast<void*>(p)), true));
    case dkListIntf: {
      // A null Ptr in an interface block gives an empty reference.
      IzymParamsListA* intf = p ? *static_cast<IzymParamsListA* const*>(p) : nullptr;
      if (intf) intf->lpVtbl->AddRef(intf);
      return TIntfRef<IzymParamsListA>(intf);
    }
    default:
      return TIntfRef<IzymParamsListA>();
  }
}

}  // namespace zym
