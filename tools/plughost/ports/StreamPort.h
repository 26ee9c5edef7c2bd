#pragma once
// A port that is a byte stream: a TCP connection to an outstation or a serial
// device, on the event loop. All of its work runs on the one thread of its
// loop context, so one port's octets are delivered in order and one delivery
// at a time; any thread may write to it. A connection that drops is opened
// again with back-off.
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#ifdef _WIN32
#include <asio/serial_port.hpp>
#else
#include <asio/posix/stream_descriptor.hpp>
#endif
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ports/PortEvents.h"
#include "setup/Options.h"

namespace plughost {

class TStreamPort {
 public:
  // connectTimeout: how long a TCP connect may wait for the other side;
  // keepAlive: the probes of a TCP connection that carries nothing.
  TStreamPort(asio::io_context& context, TPortSetup setup, uint32_t id, TPortEvents& events,
              std::chrono::milliseconds connectTimeout, TTcpKeepAlive keepAlive);
  TStreamPort(const TStreamPort&) = delete;
  TStreamPort& operator=(const TStreamPort&) = delete;

  const TPortSetup& Setup() const { return setup_; }

  // Opens (connects) the port on the loop; done runs on the port's thread
  // with an empty error once it is open, else with a one-line reason. A
  // connect that the other side does not answer ends after the connect
  // timeout; stopping the loop abandons it at once.
  using TOpened = std::function<void(const std::string& error)>;
  void Open(TOpened done);
  // Starts waiting for octets; from then on the port lives on the loop.
  void StartReading();
  // Reading again after the owner held it back; any thread.
  void ResumeReading();
  // Queues the octets for the port; size, or -1 when the port is not open.
  // Any thread; the write itself runs on the loop.
  int32_t Write(const uint8_t* data, size_t size);

 private:
  template <class F>
  void OnStream(F&& f);  // f(the socket or the device)
  bool OpenSerial(std::string& error);
  void Connect(TOpened done);
  void Connected(const asio::error_code& ec, const TOpened& done);
  void PrepareSocket();
  void WaitForOctets();
  void Lost(const std::string& why);
  void Reopen();
  void Reopened();
  void ScheduleReopen(const std::string& why);
  void QueueWrite(std::vector<uint8_t> octets, uint64_t generation);
  void WriteNext();
  void CloseStream();
  std::string Name() const;

  TPortSetup setup_;
  uint32_t id_;
  TPortEvents& events_;
  // The port's context, run by one thread: what runs on it needs no strand,
  // and its objects carry the plain executor rather than a type-erased one.
  using TExecutor = asio::io_context::executor_type;
  using TTimer = asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>,
                                            TExecutor>;
  TExecutor executor_;
  asio::basic_stream_socket<asio::ip::tcp, TExecutor> socket_;  // Tcp
#ifdef _WIN32
  asio::basic_serial_port<TExecutor> device_;                   // Serial
#else
  asio::posix::basic_stream_descriptor<TExecutor> device_;      // Serial
#endif
  std::vector<uint8_t> readBuffer_;  // the port's thread only: the read under way fills it
  asio::ip::basic_resolver<asio::ip::tcp, TExecutor> resolver_;
  TTimer reopenTimer_;
  TTimer connectTimer_;
  std::chrono::milliseconds connectTimeout_;
  TTcpKeepAlive keepAlive_;
  bool connectTimedOut_ = false;  // the port's thread only
  uint64_t connectAttempt_ = 0;   // the port's thread only: the connect a timer belongs to
  int backoffMs_;
  std::atomic<bool> open_{false};           // written on the port's thread, read by writers
  // Counts the connections; a handler of an earlier one does nothing.
  // Written on the port's thread, read by writers.
  std::atomic<uint64_t> generation_{0};
  std::deque<std::vector<uint8_t>> writes_;  // the port's thread only; the front is being written
  std::vector<std::vector<uint8_t>> spareWrites_;  // the port's thread only
};

// Switches TCP keep-alive on for a connected socket with the probes the
// settings ask for. An empty text, or what the system refused.
std::string SetTcpKeepAlive(asio::ip::tcp::socket::native_handle_type socket, const TTcpKeepAlive& keepAlive);

}  // namespace plughost
