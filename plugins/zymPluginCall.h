#pragma once
// The plug-in's working copy of one export call. A host may pass its lists
// either as raw list objects or as interface references; for the duration of
// the call the record is switched to interfaces only, so the core and the
// module read every list the same way, and the record is given back as it
// came on every exit path.
#include "common/zymParamsListIntf.h"
#include "zymplugin.h"

namespace zym {

class TPluginCall {
 public:
  // AdaptCall: Rec may be null (then nothing is converted).
  explicit TPluginCall(TPluginCallRec* rec);
  // RestoreCall.
  ~TPluginCall();
  TPluginCall(const TPluginCall&) = delete;
  TPluginCall& operator=(const TPluginCall&) = delete;

  IzymParamsListA* ParamsIntf() const { return paramsIntf_.Get(); }
  bool ParamsWrapped() const { return paramsWrapped_; }

 private:
  struct SwitchedBlock {
    TIntfRef<IzymParamsListA> intf;
    IzymParamsListA* ref = nullptr;  // what the block's Ptr addresses meanwhile
    bool switched = false;
    uint8_t kind = 0;
    uintptr_t ptr = 0;
  };
  void AdaptParams();
  static void AdaptBlock(TPluginDataBlock& block, SwitchedBlock& saved);
  static void RestoreBlock(TPluginDataBlock& block, SwitchedBlock& saved);

  TPluginCallRec* rec_;
  TPluginCallRec copy_{};
  TIntfRef<IzymParamsListA> paramsIntf_;
  IzymParamsListA* paramsRef_ = nullptr;  // what a wrapped Params addresses meanwhile
  bool paramsWrapped_ = false;
  SwitchedBlock data_, result_;
};

// True when Block is of kind 1 or 8 and its Ptr holds a raw list object.
bool HoldsRawList(const TPluginDataBlock& block);

// The list interface of a data block: kinds 1 and 8 give a new borrowed
// wrapper when Ptr holds a raw list (an empty Ptr is no list), kind 9 the
// referenced interface, others none. The reference is the caller's.
TIntfRef<IzymParamsListA> BlockListIntf(const TPluginDataBlock& block);

}  // namespace zym
