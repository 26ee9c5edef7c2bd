/*
 * Notifies the host window, posting first and falling back to a bounded synchronous send.
 */
#include "plugins/zymHostNotify.h"

#include "zymplatform.h"

namespace zym {

void NotifyHostWindow(uintptr_t window, uint32_t message, uint32_t moduleIndex) {
  if (window == 0) return;
  if (zymPostMessage(window, message, moduleIndex, 0)) return;
  zymSendMessageTimeout(window, message, moduleIndex, 0, 1000, nullptr);
}

}  // namespace zym
