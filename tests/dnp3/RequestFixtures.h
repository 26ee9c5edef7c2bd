#pragma once
// READ requests of every read mode and width with their frames written out,
// shared by the builder test and the cross-check with an independent
// dissector.
#include <cstdint>
#include <string>
#include <vector>

#include "dnp3/master/RequestItem.h"

namespace zym::test {

struct TRequestCase {
  std::string Name;
  TRequestItem Request;  // sent from own address 1
  std::vector<uint8_t> Frame;
  // The object header an independent dissector must find.
  uint16_t ObjVar;
  uint8_t PrefixCode;
  uint8_t RangeCode;
};

const std::vector<TRequestCase>& RequestCases();

// "C0 C5 01 ...": octets as upper-case hex pairs, blank-separated.
std::string HexText(const std::vector<uint8_t>& octets);

// A request item as the configuration reader makes it.
TRequestItem MakeRequest(uint16_t memory, uint8_t qualifier, int32_t start = 0, int32_t end = 0,
                         std::vector<int32_t> indexes = {}, uint16_t address = 2, uint16_t seqNo = 0);

}  // namespace zym::test
