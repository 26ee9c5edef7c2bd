/*
 * Recovers the active exception's text by rethrowing it; with none active, std::terminate runs.
 */
#include "base/zymExceptions.h"

#include <exception>

namespace zym {

std::string CurrentErrorMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace zym
