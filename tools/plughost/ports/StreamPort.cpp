#include "ports/StreamPort.h"

#ifndef _WIN32
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <asio/connect.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#ifdef _WIN32
#include <mstcpip.h>  // after asio, which brings the socket headers in their order
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zymplugin.h"

namespace plughost {

namespace {

#ifndef _WIN32
speed_t BaudConstant(uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return B9600;
  }
}

tcflag_t DataBitsFlag(uint8_t bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}
#endif

// The last socket error of this thread, as text.
std::string SocketErrorText() {
#ifdef _WIN32
  const int code = WSAGetLastError();
#else
  const int code = errno;
#endif
  return asio::error_code(code, asio::error::get_system_category()).message();
}

template <class T>
bool SetSocketOption(asio::ip::tcp::socket::native_handle_type socket, int level, int name, T value) {
  return ::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

}  // namespace

#ifdef _WIN32
std::string SetTcpKeepAlive(asio::ip::tcp::socket::native_handle_type socket, const TTcpKeepAlive& keepAlive) {
  // Idle time and interval in one call that every Windows takes.
  tcp_keepalive values{};
  values.onoff = 1;
  values.keepalivetime = keepAlive.IdleS * 1000u;
  values.keepaliveinterval = keepAlive.IntervalS * 1000u;
  DWORD returned = 0;
  if (WSAIoctl(socket, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr) != 0)
    return SocketErrorText();
  // The number of probes only from Windows 10 on (TCP_KEEPCNT, which the
  // MinGW headers do not name); an older system keeps its own ten.
  constexpr int kTcpKeepCnt = 16;
  SetSocketOption(socket, IPPROTO_TCP, kTcpKeepCnt, static_cast<DWORD>(keepAlive.Count));
  return "";
}
#else
std::string SetTcpKeepAlive(asio::ip::tcp::socket::native_handle_type socket, const TTcpKeepAlive& keepAlive) {
  // Data sent and never acknowledged holds the probes back: the same time
  // bounds it, so that a polled outstation that vanished is noticed as
  // soon as a silent one.
  const unsigned userTimeoutMs = (keepAlive.IdleS + keepAlive.IntervalS * keepAlive.Count) * 1000u;
  const bool set = SetSocketOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1) &&
                   SetSocketOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(keepAlive.IdleS)) &&
                   SetSocketOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(keepAlive.IntervalS)) &&
                   SetSocketOption(socket, IPPROTO_TCP, TCP_KEEPCNT, static_cast<int>(keepAlive.Count)) &&
                   SetSocketOption(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, userTimeoutMs);
  return set ? "" : SocketErrorText();
}
#endif

namespace {

constexpr int kFirstBackoffMs = 100;
constexpr int kLastBackoffMs = 5000;
// Octets taken from a port in one read, into the port's own buffer: at
// first a link frame of the longest kind, more for a port whose reads fill
// the buffer, so that ten thousand quiet ports hold little.
constexpr size_t kFirstReadSize = 512;
constexpr size_t kLargestReadSize = 65536;
// Written requests whose room the next ones reuse.
constexpr size_t kSpareWrites = 2;

}  // namespace

TStreamPort::TStreamPort(asio::io_context& context, TPortSetup setup, uint32_t id, TPortEvents& events,
                         std::chrono::milliseconds connectTimeout, TTcpKeepAlive keepAlive)
    : setup_(std::move(setup)),
      id_(id),
      events_(events),
      executor_(context.get_executor()),
      socket_(executor_),
      device_(executor_),
      resolver_(executor_),
      reopenTimer_(executor_),
      connectTimer_(executor_),
      connectTimeout_(connectTimeout),
      keepAlive_(keepAlive),
      backoffMs_(kFirstBackoffMs) {}

std::string TStreamPort::Name() const { return "port " + std::to_string(id_) + " (" + setup_.Text + ")"; }

template <class F>
void TStreamPort::OnStream(F&& f) {
  if (setup_.Kind == TPortKind::Serial)
    f(device_);
  else
    f(socket_);
}

void TStreamPort::Open(TOpened done) {
  asio::post(executor_, [this, done = std::move(done)] {
    if (setup_.Kind == TPortKind::Tcp) {
      Connect(done);
      return;
    }
    std::string error;
    open_ = OpenSerial(error);
    done(error);
  });
}

// Resolves and connects on the port's thread; done gets the outcome.
void TStreamPort::Connect(TOpened done) {
  resolver_.async_resolve(
      setup_.Host, std::to_string(setup_.Port),
      [this, done = std::move(done)](const asio::error_code& ec, asio::ip::tcp::resolver::results_type found) {
        if (ec) {
          done("cannot resolve " + setup_.Host + ": " + ec.message());
          return;
        }
        // A peer that never answers the connect is given up after the
        // timeout: closing the socket ends the connect at once. A timer that
        // runs out as its connect ends leaves the connection alone.
        connectTimedOut_ = false;
        connectTimer_.expires_after(connectTimeout_);
        const uint64_t attempt = ++connectAttempt_;
        connectTimer_.async_wait([this, attempt](const asio::error_code& ec) {
          if (ec || attempt != connectAttempt_) return;
          connectTimedOut_ = true;
          asio::error_code ignored;
          socket_.close(ignored);
        });
        asio::async_connect(socket_, found,
                            [this, done](const asio::error_code& ec, const auto&) { Connected(ec, done); });
      });
}

void TStreamPort::Connected(const asio::error_code& ec, const TOpened& done) {
  ++connectAttempt_;
  connectTimer_.cancel();
  if (!ec && !connectTimedOut_) {
    PrepareSocket();
    open_ = true;
    done("");
    return;
  }
  asio::error_code ignored;
  socket_.close(ignored);
  const double seconds = std::chrono::duration<double>(connectTimeout_).count();
  char waited[32];
  std::snprintf(waited, sizeof waited, "%g", seconds);
  done("cannot connect to " + setup_.Text + ": " +
       (connectTimedOut_ ? "no answer within " + std::string(waited) + " s" : ec.message()));
}

void TStreamPort::PrepareSocket() {
  // Requests are small and answered one at a time: send each at once.
  asio::error_code ec;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  socket_.non_blocking(true, ec);
  // A peer that is gone ends the connection through the probes: the read
  // under way fails like any other and the port is opened again.
  if (!keepAlive_.On) return;
  const std::string refused = SetTcpKeepAlive(socket_.native_handle(), keepAlive_);
  if (!refused.empty()) events_.OnPortLog(ZYM_LOG_WARNING, Name() + ": no TCP keep-alive: " + refused);
}

#ifdef _WIN32
// Windows: the device (COM3) through the system's serial port settings.
bool TStreamPort::OpenSerial(std::string& error) {
  using asio::serial_port_base;
  asio::error_code ec;
  device_.open(setup_.Device, ec);
  if (ec) {
    error = "cannot open serial device " + setup_.Device + ": " + ec.message();
    return false;
  }
  const auto parity = setup_.Parity == 'O'   ? serial_port_base::parity::odd
                      : setup_.Parity == 'E' ? serial_port_base::parity::even
                                             : serial_port_base::parity::none;
  const auto stopBits = setup_.StopBits == 2 ? serial_port_base::stop_bits::two : serial_port_base::stop_bits::one;
  device_.set_option(serial_port_base::baud_rate(setup_.Baud), ec);
  if (!ec) device_.set_option(serial_port_base::character_size(setup_.DataBits), ec);
  if (!ec) device_.set_option(serial_port_base::parity(parity), ec);
  if (!ec) device_.set_option(serial_port_base::stop_bits(stopBits), ec);
  if (!ec) device_.set_option(serial_port_base::flow_control(serial_port_base::flow_control::none), ec);
  if (!ec) return true;
  error = "cannot set " + setup_.Text + " on " + setup_.Device + ": " + ec.message();
  asio::error_code ignored;
  device_.close(ignored);
  return false;
}
#else
bool TStreamPort::OpenSerial(std::string& error) {
  const int fd = ::open(setup_.Device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open serial device " + setup_.Device + ": " + std::strerror(errno);
    return false;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    error = "serial device " + setup_.Device + " is not a terminal: " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | DataBitsFlag(setup_.DataBits);
  if (setup_.Parity != 'N') tio.c_cflag |= PARENB;
  if (setup_.Parity == 'O') tio.c_cflag |= PARODD;
  if (setup_.StopBits == 2) tio.c_cflag |= CSTOPB;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, BaudConstant(setup_.Baud));
  cfsetospeed(&tio, BaudConstant(setup_.Baud));
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    error = "cannot set " + setup_.Text + " on " + setup_.Device + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  device_.assign(fd);
  device_.non_blocking(true);
  return true;
}
#endif

void TStreamPort::StartReading() {
  asio::post(executor_, [this] { WaitForOctets(); });
}

void TStreamPort::ResumeReading() {
  asio::post(executor_, [this, generation = generation_.load()] {
    if (generation == generation_ && open_) WaitForOctets();
  });
}

// The read itself waits, into the port's own buffer, and starts only while
// the output has room. Once a read has emptied the socket, the next one
// waits for the loop's word that octets came, without a try of its own.
void TStreamPort::WaitForOctets() {
  if (!events_.ReadAllowed([this] { ResumeReading(); })) return;
  if (readBuffer_.empty()) readBuffer_.resize(kFirstReadSize);
  OnStream([this](auto& stream) {
    stream.async_read_some(asio::buffer(readBuffer_),
                           [this, generation = generation_.load()](const asio::error_code& ec, size_t n) {
                             if (generation != generation_) return;
                             if (ec) {
                               Lost(ec == asio::error::eof ? "closed by the other side" : ec.message());
                               return;
                             }
                             // A connection that carried an answer starts the back-off afresh.
                             backoffMs_ = kFirstBackoffMs;
                             events_.OnOctets(id_, readBuffer_.data(), n);
                             if (n == readBuffer_.size() && n < kLargestReadSize) readBuffer_.resize(n * 4);
                             WaitForOctets();
                           });
  });
}

void TStreamPort::Lost(const std::string& why) {
  events_.OnPortLog(ZYM_LOG_WARNING, Name() + " closed: " + why + "; reconnecting");
  CloseStream();
  events_.OnClosed(id_);
  // A peer that accepts and closes at once is tried ever more slowly: the
  // back-off starts afresh only once a connection carried an answer.
  reopenTimer_.expires_after(std::chrono::milliseconds(backoffMs_));
  backoffMs_ = std::min(backoffMs_ * 2, kLastBackoffMs);
  reopenTimer_.async_wait([this](const asio::error_code& ec) {
    if (!ec) Reopen();
  });
}

void TStreamPort::CloseStream() {
  ++generation_;
  open_ = false;
  writes_.clear();
  asio::error_code ec;
  OnStream([&](auto& stream) { stream.close(ec); });
}

void TStreamPort::Reopen() {
  if (setup_.Kind == TPortKind::Serial) {
    std::string error;
    if (OpenSerial(error))
      Reopened();
    else
      ScheduleReopen(error);
    return;
  }
  Connect([this](const std::string& error) {
    if (error.empty())
      Reopened();
    else
      ScheduleReopen(error);
  });
}

void TStreamPort::ScheduleReopen(const std::string& why) {
  backoffMs_ = std::min(backoffMs_ * 2, kLastBackoffMs);
  events_.OnPortLog(ZYM_LOG_WARNING, Name() + ": " + why + "; next attempt in " + std::to_string(backoffMs_) + " ms");
  reopenTimer_.expires_after(std::chrono::milliseconds(backoffMs_));
  reopenTimer_.async_wait([this](const asio::error_code& ec) {
    if (!ec) Reopen();
  });
}

void TStreamPort::Reopened() {
  events_.OnPortLog(ZYM_LOG_INFO, Name() + " open again");
  // The plug-in forgets the old connection before anything can be written
  // to the new one: a request it sends from then on is the new one's.
  events_.OnReopened(id_);
  open_ = true;
  WaitForOctets();
}

int32_t TStreamPort::Write(const uint8_t* data, size_t size) {
  if (!open_) return -1;
  // From the port's own thread (the plug-in answering a delivery) the write
  // starts at once, before the delivery's packets are printed, in room a
  // finished write left behind.
  if (executor_.running_in_this_thread()) {
    std::vector<uint8_t> octets;
    if (!spareWrites_.empty()) {
      octets = std::move(spareWrites_.back());
      spareWrites_.pop_back();
    }
    octets.assign(data, data + size);
    QueueWrite(std::move(octets), generation_);
  } else {
    asio::post(executor_, [this, octets = std::vector<uint8_t>(data, data + size),
                           generation = generation_.load()]() mutable { QueueWrite(std::move(octets), generation); });
  }
  return static_cast<int32_t>(size);
}

void TStreamPort::QueueWrite(std::vector<uint8_t> octets, uint64_t generation) {
  if (generation != generation_ || !open_) return;
  events_.OnSent(id_, octets.data(), octets.size());
  writes_.push_back(std::move(octets));
  if (writes_.size() == 1) WriteNext();
}

void TStreamPort::WriteNext() {
  OnStream([this](auto& stream) {
    asio::async_write(stream, asio::buffer(writes_.front()),
                      [this, generation = generation_.load()](const asio::error_code& ec, size_t) {
                        // A failed write is seen by the reading side as well,
                        // which reconnects.
                        if (ec || generation != generation_) return;
                        if (spareWrites_.size() < kSpareWrites) spareWrites_.push_back(std::move(writes_.front()));
                        writes_.pop_front();
                        if (!writes_.empty()) WriteNext();
                      });
  });
}

}  // namespace plughost
