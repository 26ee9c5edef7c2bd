/*
 * Drives LoadRequests and ReloadAllRequests against TFakeOwner, which logs each call it receives.
 * The tests check the order of calls on a data source and the cases in which the list stays empty.
 * They also check that malformed text empties lists before raising and that configuration warnings
 * go out once per reload. The overload that fills a bare list and the conversion of option values
 * to milliseconds are covered too.
 */
#include "dnp3/config/RequestLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/xml/XmlTree.h"

namespace zym {
namespace {

// A data source that records what the load did to it.
class TFakeOwner : public IRequestListOwner {
 public:
  std::vector<std::string> calls;
  TRequestList requests;
  // -1 shows that SetMinimalInterval was never called.
  int32_t minimalInterval = -1;

  void StopQueue() override { calls.push_back("stop"); }
  void ForgetLastRequest() override { calls.push_back("forget"); }
  void SetMinimalInterval(int32_t ms) override {
    calls.push_back("interval");
    minimalInterval = ms;
  }
  void SetRequests(TRequestList list) override {
    calls.push_back("set " + std::to_string(list.size()));
    requests = std::move(list);
  }
  void UpdateQueueTimer() override { calls.push_back("update"); }
};

const char* const kTwoRequests = "<MODBUSRTUQUERY><Request/><Request/></MODBUSRTUQUERY>";

std::string TooLongConfig() {
  std::string list = "0";
  for (int i = 1; i < 300; ++i) list += "," + std::to_string(i);
  return "<MODBUSRTUQUERY><Request><Addr5>1</Addr5><Start>" + list + "</Start></Request></MODBUSRTUQUERY>";
}

TEST(RequestLoader, LoadsWithTheQueueStopped) {
  TFakeOwner owner;
  // The interval option 250.7 reaches SetMinimalInterval as 250.
  const TRequestOptions options{kTwoRequests, 250.7};
  LoadRequests(TRequestModuleState{}, &options, owner, nullptr);
  // With the queue stopped, the old list is dropped (set 0) before the new one is set, and the
  // timer is updated only after that.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"stop", "forget", "set 0", "interval", "set 2", "update"}));
  EXPECT_EQ(owner.minimalInterval, 250);
  EXPECT_EQ(owner.requests.size(), 2u);
}

TEST(RequestLoader, ListStaysEmptyWhenTheModuleCannotRunRequests) {
  const TRequestOptions options{kTwoRequests, 0};
  // Neither of these module states, nor absent options, gets past set 0, so the old request is
  // cleared and nothing new is loaded.
  const TRequestModuleState unloading{true, true};
  const TRequestModuleState disabled{false, false};
  for (auto [module, opts] : {std::pair{unloading, &options}, std::pair{disabled, &options},
                              std::pair{TRequestModuleState{}, static_cast<const TRequestOptions*>(nullptr)}}) {
    TFakeOwner owner;
    owner.requests.push_back(std::make_unique<TRequestItem>());
    LoadRequests(module, opts, owner, nullptr);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"stop", "forget", "set 0"}));
    EXPECT_TRUE(owner.requests.empty());
  }
}

TEST(RequestLoader, MalformedTextEmptiesTheListAndRaises) {
  TFakeOwner owner;
  owner.requests.push_back(std::make_unique<TRequestItem>());
  const TRequestOptions options{"<MODBUSRTUQUERY><Request>", 0};
  // The list was emptied before parsing, so it stays empty when parsing raises.
  EXPECT_THROW(LoadRequests(TRequestModuleState{}, &options, owner, nullptr), EXmlError);
  EXPECT_TRUE(owner.requests.empty());
}

TEST(RequestLoader, ReloadAllReportsConfigurationErrorsOnce) {
  TFakeOwner a, b, c;
  IRequestListOwner* owners[] = {&a, &b, &c};
  std::vector<std::string> errors;
  const TRequestOptions options{TooLongConfig(), 0};
  // All three owners get their own marked request, yet the overlong warning reaches the reporter
  // only once.
  ReloadAllRequests(TRequestModuleState{}, &options, owners, [&](const std::string& m) { errors.push_back(m); });
  EXPECT_EQ(errors.size(), 1u);
  for (TFakeOwner* o : {&a, &b, &c}) {
    ASSERT_EQ(o->requests.size(), 1u);
    EXPECT_TRUE(o->requests[0]->TooLongForFrame);
  }
}

TEST(RequestLoader, ReloadAllWithABadTextEmptiesEveryList) {
  TFakeOwner a, b;
  IRequestListOwner* owners[] = {&a, &b};
  const TRequestOptions good{kTwoRequests, 0};
  ReloadAllRequests(TRequestModuleState{}, &good, owners, nullptr);
  ASSERT_EQ(b.requests.size(), 2u);
  const TRequestOptions bad{"<MODBUSRTUQUERY>", 0};
  EXPECT_THROW(ReloadAllRequests(TRequestModuleState{}, &bad, owners, nullptr), EXmlError);
  EXPECT_TRUE(a.requests.empty());
  EXPECT_TRUE(b.requests.empty());
  // Null options unload, leaving every list empty.
  ReloadAllRequests(TRequestModuleState{}, nullptr, owners, nullptr);  // unload
  EXPECT_TRUE(a.requests.empty());
}

TEST(RequestLoader, ListOfNoDataSource) {
  TRequestList list;
  list.push_back(std::make_unique<TRequestItem>());
  const TRequestOptions options{kTwoRequests, 0};
  // Without an owner, the list itself is replaced: one item becomes two, and null options empty
  // it.
  LoadRequests(&options, list, nullptr);
  EXPECT_EQ(list.size(), 2u);
  LoadRequests(nullptr, list, nullptr);
  EXPECT_TRUE(list.empty());
}

TEST(RequestLoader, OptionMilliseconds) {
  const std::pair<double, int32_t> cases[] = {
      {0, 0}, {499.9, 499}, {-3.5, -3}, {65535, 65535}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0},
  };
  for (const auto& [value, ms] : cases) EXPECT_EQ(OptionMilliseconds(value), ms) << value;
}

}  // namespace
}  // namespace zym
