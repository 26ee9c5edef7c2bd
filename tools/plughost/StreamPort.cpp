/*
 * Opens a TCP connection or a serial device as one file descriptor and moves octets over it. Open
 * closes any earlier descriptor, then connects or opens and configures the terminal, and stores
 * fd_ under lock_ only once that has worked. Read copies fd_ under the lock and then waits without
 * holding it, so a writer or Close is never held up by a waiting reader, and wakeFd lets another
 * thread end the wait. Write holds the lock for its whole loop, so writes from different threads
 * do not interleave.
 */
#include "StreamPort.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plughost {

namespace {

// Maps a rate in bits per second to its termios constant. Any rate not listed, such as 14400,
// becomes B9600 without an error.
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

// 5, 6 or 7 bits get their own flag; any other count, 8 included, gives CS8.
tcflag_t DataBitsFlag(uint8_t bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

}  // namespace

bool TStreamPort::Open(std::string& error) {
  // Closing first means a second Open never leaves the earlier descriptor behind.
  Close();
  return setup_.Kind == TPortKind::Serial ? OpenSerial(error) : OpenTcp(error);
}

bool TStreamPort::OpenTcp(std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(setup_.Port);
  // With AF_UNSPEC the host may resolve to IPv4 or IPv6 addresses, and the port goes in as a
  // decimal service string.
  const int rc = getaddrinfo(setup_.Host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    error = "cannot resolve " + setup_.Host + ": " + gai_strerror(rc);
    return false;
  }
  int fd = -1;
  std::string why = "no address";
  // Addresses are tried in the order getaddrinfo lists them, and the first that connects is kept.
  // why holds the reason of the last failure for the message.
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    why = std::strerror(errno);
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) {
    error = "cannot connect to " + setup_.Text + ": " + why;
    return false;
  }
  // Requests are small and answered one at a time: send each at once.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // fd_ is set only after the connection is made, so IsOpen stays false until the port can be
  // used.
  std::lock_guard<std::mutex> guard(lock_);
  fd_ = fd;
  return true;
}

bool TStreamPort::OpenSerial(std::string& error) {
  // O_NOCTTY keeps the device from becoming the process's controlling terminal.
  const int fd = ::open(setup_.Device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open serial device " + setup_.Device + ": " + std::strerror(errno);
    return false;
  }
  termios tio{};
  // tcgetattr fails on a file that is no terminal, which is how a wrong device path is reported.
  if (tcgetattr(fd, &tio) != 0) {
    error = "serial device " + setup_.Device + " is not a terminal: " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Raw mode passes every octet unchanged. Size, parity, stop bits and hardware flow control are
  // then cleared and set again from the setup alone.
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | DataBitsFlag(setup_.DataBits);
  // 'N' means no parity. Any other letter turns parity on, and only 'O' makes it odd, so 'E' gives
  // even.
  if (setup_.Parity != 'N') tio.c_cflag |= PARENB;
  if (setup_.Parity == 'O') tio.c_cflag |= PARODD;
  if (setup_.StopBits == 2) tio.c_cflag |= CSTOPB;
  // A read returns as soon as one octet is there, with no timer between octets; poll in Read does
  // the waiting.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, BaudConstant(setup_.Baud));
  cfsetospeed(&tio, BaudConstant(setup_.Baud));
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    error = "cannot set " + setup_.Text + " on " + setup_.Device + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  std::lock_guard<std::mutex> guard(lock_);
  fd_ = fd;
  return true;
}

void TStreamPort::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  if (fd_ >= 0) ::close(fd_);
  // fd_ goes back to -1, so a second Close, as from the destructor, closes nothing.
  fd_ = -1;
}

bool TStreamPort::IsOpen() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fd_ >= 0;
}

long TStreamPort::Read(uint8_t* buffer, size_t size, int wakeFd, std::string& error) {
  int fd;
  {
    std::lock_guard<std::mutex> guard(lock_);
    fd = fd_;
  }
  if (fd < 0) {
    error = "not open";
    return 0;
  }
  for (;;) {
    // Both descriptors are polled with no timeout. A readable wakeFd is checked first, so it wins
    // even when octets are also waiting.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return 0;
    }
    if (fds[1].revents) return -1;
    const ssize_t n = ::read(fd, buffer, size);
    if (n > 0) return n;
    // EINTR and EAGAIN try again. A read of 0 is end of file, which on TCP means the peer closed.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    error = n == 0 ? "closed by the other side" : std::strerror(errno);
    return 0;
  }
}

int32_t TStreamPort::Write(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  if (fd_ < 0) return -1;
  size_t done = 0;
  while (done < size) {
    // On TCP MSG_NOSIGNAL makes a closed peer give an error instead of raising SIGPIPE.
    const ssize_t n = setup_.Kind == TPortKind::Tcp ? ::send(fd_, data + done, size - done, MSG_NOSIGNAL)
                                                   : ::write(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write loops for the rest. Zero or a failure other than EINTR gives -1, even when
    // part of the data has already gone out.
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<int32_t>(size);
}

}  // namespace plughost
