#include "dnp3/ResponseDecoder.h"

namespace zym {

int DecodeFragment(std::span<const uint8_t> fragment, const TDecodeContext& context, TzymParamsList& list) {
  (void)fragment;
  (void)context;
  (void)list;
  return 0;
}

int DecodeUserData(std::span<const uint8_t> userData, const TDecodeContext& context, TzymParamsList& list) {
  if (userData.empty()) return 0;
  return DecodeFragment(userData.subspan(1), context, list);
}

}  // namespace zym
