#pragma once
// Loads the request lists of a module's data sources from its options.
#include <cstdint>
#include <span>
#include <string>

#include "dnp3/config/RequestConfig.h"
#include "dnp3/master/MasterSettings.h"

namespace zym {

// What a request list is filled from: the "Parser config" text and the
// "Minimal interval between data packets (ms)" option.
struct TRequestOptions {
  std::string ParserConfig;
  double MinimalInterval = 0;
};

// The module's state that decides whether a data source loads its requests.
struct TRequestModuleState {
  bool Unloading = false;
  bool Enabled = true;  // either of the module's first two ModuleEnabled flags is on
};

// The data-source side of a load: the owner of a request list and its queue.
class IRequestListOwner {
 public:
  virtual ~IRequestListOwner() = default;
  virtual void StopQueue() = 0;
  virtual void ForgetLastRequest() = 0;
  virtual void SetMinimalInterval(int32_t milliseconds) = 0;
  // What the master does on its own; takes effect with the next SetRequests.
  virtual void SetMasterSettings(const TMasterSettings&) {}
  // Replaces the whole request list under the list's own lock.
  virtual void SetRequests(TRequestList requests) = 0;
  virtual void UpdateQueueTimer() = 0;
};

// Fills a list that belongs to no data source (the parser-item
// announcement); no options leave it empty. Where the data sources' own load
// reports the configuration's errors, pass no log here.
void LoadRequests(const TRequestOptions* options, TRequestList& list, const TConfigErrorLog& log);

// Refills a data source's list with its queue stopped. The list stays empty
// while the module unloads or is disabled, or without options. A malformed
// text leaves the list empty and raises EXmlError.
void LoadRequests(const TRequestModuleState& module, const TRequestOptions* options, IRequestListOwner& owner,
                  const TConfigErrorLog& log);

// Loads every data source's list from the same options; errors about the
// configuration are logged once, not once per data source.
void ReloadAllRequests(const TRequestModuleState& module, const TRequestOptions* options,
                       std::span<IRequestListOwner* const> owners, const TConfigErrorLog& log);

// An option value in whole milliseconds: fraction cut off, held to 32 bits.
int32_t OptionMilliseconds(double value);

}  // namespace zym
