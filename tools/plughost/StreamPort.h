#pragma once
// A port that is a file descriptor: a TCP connection to an outstation or a
// serial device. One reader thread reads it; any thread may write to it.
#include <cstdint>
#include <mutex>
#include <string>

#include "Options.h"

namespace plughost {

class TStreamPort {
 public:
  explicit TStreamPort(TPortSetup setup) : setup_(std::move(setup)) {}
  TStreamPort(const TStreamPort&) = delete;
  TStreamPort& operator=(const TStreamPort&) = delete;
  ~TStreamPort() { Close(); }

  const TPortSetup& Setup() const { return setup_; }

  // Opens (connects) the port; false with a one-line reason.
  bool Open(std::string& error);
  void Close();
  bool IsOpen() const;

  // Waits for octets or for wakeFd to become readable. > 0: octets read;
  // 0: the port closed (error says why); -1: woken by wakeFd.
  long Read(uint8_t* buffer, size_t size, int wakeFd, std::string& error);

  // Puts the octets on the port; size, or -1 when the port is not open or
  // the write failed.
  int32_t Write(const uint8_t* data, size_t size);

 private:
  bool OpenTcp(std::string& error);
  bool OpenSerial(std::string& error);

  TPortSetup setup_;
  mutable std::mutex lock_;  // guards fd_ against the writers and Close
  int fd_ = -1;
};

}  // namespace plughost
