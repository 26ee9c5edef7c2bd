#pragma once
// A DNP3 module made in the test, with a host that keeps every frame the
// module sends and a call record whose Result list collects the packets.
// Time is the fake tick: the queue is stepped by calling QueueTick.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/zymParamLst.h"
#include "module/SerialPortDM.h"
#include "module/aPlugin.h"
#include "tests/runtime/FakeTick.h"

namespace zym::test {

using Bytes = std::vector<uint8_t>;

// "05 64 0A" as octets.
Bytes Hex(const std::string& text);
std::string HexOf(const Bytes& bytes);

// The application sequence of a frame of one segment (a READ the module
// sent, or a response).
uint8_t SequenceOf(const Bytes& frame);
// The same frame with another application sequence, its CRCs made anew.
Bytes WithSequence(const Bytes& frame, uint8_t sequence);
// A frame from src to dest carrying `userData` (transport header first),
// with its CRCs; control 0x44 (unconfirmed user data) unless given.
Bytes Frame(uint16_t src, uint16_t dest, const Bytes& userData, uint8_t control = 0x44);

// One request element of the configuration text; fields are XML fragments.
std::string RequestXml(const std::string& inner);
std::string ConfigXml(const std::vector<std::string>& requests);

class ModuleFixture : public ::testing::Test {
 protected:
  ModuleFixture();
  ~ModuleFixture() override;

  // A communicator for data source `id` with the requests of `xml`.
  TSerialPortDM& Source(const std::string& xml, int32_t id = 7);
  // Delivers octets as the host would for data source `id`.
  void Deliver(const Bytes& octets, TSerialPortDM* to = nullptr);
  // Delivers octets in the call record's Data block, as a host does: the
  // packets' text then goes back in that block, which it replaces.
  void DeliverInDataBlock(const Bytes& octets, TSerialPortDM* to = nullptr);
  // Moves time on and steps the queue once.
  void TickAfter(uint64_t ms, TSerialPortDM* which = nullptr);

  // Frames the module sent since the last call, then forgotten.
  std::vector<Bytes> TakeSent();
  // For each frame sent since the last TakeSent: how many values the host's
  // Result list held when it went out.
  std::vector<int> ValuesAtSend() const;
  // The same, keeping only READ requests (no acknowledgements or confirms).
  std::vector<Bytes> TakeReads();
  // The rows the host received: each row's values as name=value text.
  std::vector<std::vector<std::string>> Rows() const;
  std::string LogText() const;

  FakeTick tick;
  std::unique_ptr<TaPlugin> module;
  TSerialPortDM* port = nullptr;
  TzymParamsList result;
  TPluginCallRec rec{};
};

}  // namespace zym::test
