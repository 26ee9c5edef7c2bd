#include "dnp3/config/RequestLoader.h"

#include <cmath>
#include <exception>
#include <limits>

namespace zym {

int32_t OptionMilliseconds(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(std::fmin(std::fmax(value, lo), hi)));
}

void LoadRequests(const TRequestOptions* options, TRequestList& list, const TConfigErrorLog& log) {
  list.clear();
  if (options) list = ParseRequestConfig(options->ParserConfig, log);
}

void LoadRequests(const TRequestModuleState& module, const TRequestOptions* options, IRequestListOwner& owner,
                  const TConfigErrorLog& log) {
  owner.StopQueue();
  owner.ForgetLastRequest();
  owner.SetMasterSettings({});
  owner.SetRequests({});
  if (module.Unloading || !module.Enabled || !options) return;
  owner.SetMinimalInterval(OptionMilliseconds(options->MinimalInterval));
  TRequestList requests = ParseRequestConfig(options->ParserConfig, log);
  owner.SetMasterSettings(ParseMasterSettings(options->ParserConfig, log));
  owner.SetRequests(std::move(requests));
  owner.UpdateQueueTimer();
}

void ReloadAllRequests(const TRequestModuleState& module, const TRequestOptions* options,
                       std::span<IRequestListOwner* const> owners, const TConfigErrorLog& log) {
  // A text that fails to parse fails for every data source alike: each list
  // is emptied before the first error is passed on, so that no data source
  // keeps sending requests of an earlier configuration.
  std::exception_ptr firstError;
  bool first = true;
  for (IRequestListOwner* owner : owners) {
    try {
      LoadRequests(module, options, *owner, first ? log : TConfigErrorLog{});
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
    first = false;
  }
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace zym
