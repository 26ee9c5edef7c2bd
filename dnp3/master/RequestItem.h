#pragma once
// One configured DNP3 read request of a data source and what it reads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/zymTimeout.h"
#include "dnp3/app/DNPObjects.h"

namespace zym {

// Read modes as configured; the qualifier sent may widen them (0 to 1 or 2,
// 3 to 4 or 5, 0x17 to 0x27 or 0x37).
inline constexpr uint8_t kQualifierStartStop = 0x00;
inline constexpr uint8_t kQualifierVirtualRange = 0x03;
inline constexpr uint8_t kQualifierAll = 0x06;
inline constexpr uint8_t kQualifierQuantity = 0x07;
inline constexpr uint8_t kQualifierIndexList = 0x17;

struct TRequestParameters {
  uint16_t Address = 0;   // outstation address; 0 matches any source in responses
  uint16_t Memory = 0;    // requested ObjVar
  TDNPValue Obj;          // catalogue entry of Memory; empty when not catalogued
  uint8_t Qualifier = 0;  // configured read mode
  int32_t Start = 0;      // start index, quantity or first listed index
  int32_t End = 0;
  std::string StartText;  // as configured
  std::vector<int32_t> Indexes;
  std::vector<std::string> Names;
  // Further objects read by the same READ, each with its own read mode and
  // the names of its points, in the order the request file gives them
  // (their Address unused).
  std::vector<TRequestParameters> MoreObjects;
};

struct TRequestItem {
  bool Enabled = false;         // sends requests; otherwise only listens
  bool Waiting = false;         // sent, response awaited
  uint32_t Timeout = 10000;     // ms, as configured
  uint32_t AnswerLimit = 2000;  // ms the queue waits for a response
  std::string Caption;        // as configured, or "Request #n"
  bool CaptionGiven = false;  // the request file gave the caption
  bool MethodPoll = false;      // polled; otherwise sent once
  uint32_t PollInterval = 1000; // ms
  uint16_t SeqNo = 0xFFFF;      // request counter when last sent
  // The application sequence the next fragment of the answer must carry:
  // the request's own, then one more for each further fragment.
  uint8_t AwaitedSeq = 0;
  TRequestParameters Params;
  // Restarted when the request is sent and when its response is decoded;
  // clear until the request is first sent.
  TzymTimeout TimeoutRecord{};
  // The request does not fit into one link frame; it is never sent and the
  // queue passes over it.
  bool TooLongForFrame = false;
  // A request the master makes on its own: its function code and object
  // headers, sent instead of a READ of Params.
  std::vector<uint8_t> Apdu;
};

using TRequestList = std::vector<std::unique_ptr<TRequestItem>>;

// Whether a request for `configured` hears outstation src: one for
// address 0 hears every outstation.
constexpr bool AddressMatches(uint16_t configured, uint16_t src) { return configured == 0 || configured == src; }

}  // namespace zym
