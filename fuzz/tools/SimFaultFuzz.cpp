// Any text as the simulator's --fault value. Checks: a refused fault names
// the text it refused; an accepted one holds the number its text says (no
// sign, no silent wrap past 32 bits), reads back the same when written
// out again, and can be applied: the answer it damages is still made of
// frames, with at most the garbage it asked for between them, or (cut) the
// start of the undamaged answer and the end of the connection.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OutstationAnswerCheck.h"

namespace {

using fuzzcheck::Check;

// Two copies of the one frame of the answer and the most garbage before it.
constexpr size_t kLargestAnswer = 2 * 292 + sim::kMaxGarbage;

const char* const kNames[] = {"bad-header-crc", "bad-block-crc", "split", "merge", "garbage",
                              "silence",        "delay",         "iin2",  "cut"};

std::string Write(const sim::TFault& f) {
  return std::string(kNames[f.Kind]) + ":" + std::to_string(f.Arg) + "@" + (f.At == 0 ? "*" : std::to_string(f.At));
}

// The number the text gives after ':' (before '@'), as a C reader of any
// base reads it, and whether the text is a plain unsigned number at all.
bool WrittenNumber(const std::string& text, unsigned long long& value) {
  const size_t colon = text.find(':');
  const size_t at = text.find('@');
  if (colon == std::string::npos || (at != std::string::npos && colon > at)) return false;
  const std::string digits = text.substr(colon + 1, at == std::string::npos ? std::string::npos : at - colon - 1);
  if (digits.empty() || digits[0] < '0' || digits[0] > '9') return false;
  errno = 0;
  value = std::strtoull(digits.c_str(), nullptr, 0);
  return errno == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto fault = sim::ParseFault(text, error);
  if (!fault) {
    Check(error.find(text) != std::string::npos);
    return 0;
  }
  unsigned long long written = 0;
  if (text.find(':') < text.find('@')) {
    Check(WrittenNumber(text, written));
    Check(written == fault->Arg);
  }
  const auto again = sim::ParseFault(Write(*fault), error);
  Check(again && again->Kind == fault->Kind && again->Arg == fault->Arg && again->At == fault->At);

  sim::TOutstationConfig config;
  config.Faults.push_back(*fault);
  config.Faults.back().At = 0;  // this answer
  sim::TOutstation outstation(sim::TPointDatabase::Defaults(), config);
  const std::vector<uint8_t> read = {0xC0, 0x01, 0x1E, 0x01, 0x06};  // 30.1, all points: one frame
  const auto writes = outstation.Receive(fuzzcheck::RequestFrame(read), 0);
  if (fault->Kind == sim::TFault::Cut) {
    sim::TOutstation whole(sim::TPointDatabase::Defaults(), {});
    const auto answer = whole.Receive(fuzzcheck::RequestFrame(read), 0);
    Check(writes.size() == 2 && writes[1].Close && answer.size() == 1);
    const std::vector<uint8_t>& cut = writes[0].Octets;
    Check(cut.size() <= answer[0].Octets.size() && std::equal(cut.begin(), cut.end(), answer[0].Octets.begin()));
    return 0;
  }
  const size_t garbage = fault->Kind == sim::TFault::Garbage ? fault->Arg : 0;
  const bool crc = fault->Kind == sim::TFault::BadHeaderCrc || fault->Kind == sim::TFault::BadBlockCrc;
  fuzzcheck::CheckAnswer(writes, sim::kDefaultFragmentSize, garbage, crc);
  // Whatever the fault, the answer to one READ stays small: a fault given
  // on the command line cannot make the simulator exhaust its memory.
  size_t total = 0;
  for (const sim::TWrite& w : writes) total += w.Octets.size();
  Check(total <= kLargestAnswer);
  return 0;
}
