#include "dnp3/master/RequestSchedule.h"

namespace zym {

namespace {

// The tick at which `interval` has passed since the record was last
// started; a clear record (never sent, or reset) has passed every interval.
uint64_t PassedAt(const TzymTimeout& record, uint32_t interval) {
  if (record.IsClear()) return 0;
  return record.Running ? record.Deadline : record.StartTick + interval;
}

TDueState At(uint64_t at, uint64_t now, TRequestDue before, TRequestDue after) {
  return {now >= at ? after : before, at};
}

}  // namespace

uint32_t WaitLimit(const TRequestItem& request) {
  return request.Timeout != 0 ? request.Timeout : request.AnswerLimit;
}

TDueState RequestDue(const TRequestItem& request, uint64_t now) {
  if (!request.Enabled || request.TooLongForFrame) return {};
  const TzymTimeout& record = request.TimeoutRecord;
  if (request.Waiting)
    return At(PassedAt(record, WaitLimit(request)), now, TRequestDue::Waiting, TRequestDue::TimedOut);
  if (!request.MethodPoll && !record.IsClear()) return {};
  return At(PassedAt(record, request.PollInterval), now, TRequestDue::Later, TRequestDue::Due);
}

}  // namespace zym
