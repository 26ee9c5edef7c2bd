/*
 * Serves the simulated outstation to masters over TCP on the loopback address, with asio running
 * every read, write and timer on one io context. The server accepts connections and gives each one
 * a TSession, which either shares the server's single outstation or owns one of its own, depending
 * on the Outstations setting. A session hands received octets to its outstation, polls it every
 * 100 ms, and writes the resulting TWrite entries one at a time in queue order, honouring each
 * entry's delay and close. Pending handlers keep their session alive through shared_from_this.
 */
#include "TcpServer.h"

#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <array>

#include <chrono>
#include <cstdio>
#include <deque>

namespace sim {

namespace {

uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

// One master's connection: reads, hands the octets to its outstation and
// puts the answers on the wire in order, each after its pause.
class TTcpServer::TSession : public std::enable_shared_from_this<TSession> {
 public:
  // own_ is null when sessions share the server's outstation, and outstation_ then refers to
  // shared_, which must outlive the session.
  TSession(TTcpServer& server, asio::ip::tcp::socket socket, std::unique_ptr<TOutstation> own)
      : server_(server),
        socket_(std::move(socket)),
        own_(std::move(own)),
        outstation_(own_ ? *own_ : *server.shared_),
        timer_(socket_.get_executor()),
        reportTimer_(socket_.get_executor()) {}

  // Counts the session toward the Outstations limit, tells the outstation of the new connection,
  // then starts the read loop and the 100 ms report loop.
  void Start() {
    ++server_.sessions_;
    if (server_.setup_.Verbose) std::fprintf(stderr, "outstation-sim: master connected\n");
    outstation_.Reconnect();
    Read();
    Report();
  }

  // The count drops only once the last pending handler releases the session, so a closed session
  // holds its slot until then.
  ~TSession() {
    --server_.sessions_;
    if (server_.setup_.Verbose) std::fprintf(stderr, "outstation-sim: connection closed\n");
  }

 private:
  void Read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
      // Any read error, end of stream included, closes the session without starting another read,
      // which ends the read loop.
      if (ec) return self->Close();
      self->Received(n);
    });
  }

  void Received(size_t n) {
    // The answers to these octets queue behind any writes still pending, then the next read
    // starts.
    Queue(outstation_.Receive(std::span<const uint8_t>(buffer_.data(), n), NowMs()));
    Read();
  }

  // What the outstation reports on its own, looked for every 100 ms.
  void Report() {
    reportTimer_.expires_after(std::chrono::milliseconds(100));
    reportTimer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      // The loop ends once Close has cancelled the timer or the socket is closed.
      if (ec || !self->socket_.is_open()) return;
      self->Queue(self->outstation_.Poll(NowMs()));
      self->Report();
    });
  }

  void Queue(const std::vector<TWrite>& writes) {
    if (server_.setup_.Verbose)
      for (const std::string& note : outstation_.TakeNotes()) std::fprintf(stderr, "outstation-sim: %s\n", note.c_str());
    // Only an idle queue starts a write; otherwise the running write's handler picks up the new
    // entries, so writes never overlap.
    const bool idle = writes_.empty();
    writes_.insert(writes_.end(), writes.begin(), writes.end());
    if (idle) WriteNext();
  }

  void WriteNext() {
    if (writes_.empty()) return;
    // A Close entry ends the connection and drops every write queued after it.
    if (writes_.front().Close) return Close();
    // The delay is zeroed before the wait, so on the next pass the same entry is sent at once. An
    // entry with DelayMs 500 waits 500 ms and is then written.
    if (const uint32_t delay = std::exchange(writes_.front().DelayMs, 0)) {
      timer_.expires_after(std::chrono::milliseconds(delay));
      timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) self->WriteNext();
      });
      return;
    }
    asio::async_write(socket_, asio::buffer(writes_.front().Octets),
                      [self = shared_from_this()](const asio::error_code& ec, size_t) {
                        // A close after this write finished but before its handler ran
                        // has emptied the queue already.
                        if (ec || !self->socket_.is_open()) return self->Close();
                        self->writes_.pop_front();
                        self->WriteNext();
                      });
  }

  void Close() {
    asio::error_code ignored;
    timer_.cancel();
    reportTimer_.cancel();
    socket_.close(ignored);
    // Clearing the queue stops WriteNext, and the cancelled timers run their handlers with an
    // error, which ends their loops.
    writes_.clear();
  }

  TTcpServer& server_;
  asio::ip::tcp::socket socket_;
  std::unique_ptr<TOutstation> own_;
  TOutstation& outstation_;
  asio::steady_timer timer_;
  asio::steady_timer reportTimer_;
  std::array<uint8_t, 4096> buffer_{};
  std::deque<TWrite> writes_;  // the front is being written
};

TTcpServer::TTcpServer(TServerSetup setup, TPointDatabase db, TOutstationConfig config)
    : setup_(setup), db_(std::move(db)), config_(std::move(config)), acceptor_(context_), signals_(context_) {
  // With Outstations at 0 or 1 every session shares one outstation; otherwise each session gets
  // its own and shared_ stays null.
  if (setup_.Outstations <= 1) shared_ = NewOutstation();
}

TTcpServer::~TTcpServer() {
  // The sessions go with the loop's handlers, before the outstation they share.
  asio::error_code ignored;
  acceptor_.close(ignored);
}

std::unique_ptr<TOutstation> TTcpServer::NewOutstation() const { return std::make_unique<TOutstation>(db_, config_); }

bool TTcpServer::Listen() {
  const asio::ip::tcp::endpoint at(asio::ip::address_v4::loopback(), setup_.Port);
  asio::error_code ec;
  acceptor_.open(at.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(at, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "error: outstation-sim: cannot listen on 127.0.0.1:%u: %s\n", setup_.Port, ec.message().c_str());
    return false;
  }
  std::printf("listening on 127.0.0.1:%u\n", acceptor_.local_endpoint().port());
  std::fflush(stdout);
  return true;
}

void TTcpServer::Run() {
  signals_.add(SIGINT);
  signals_.add(SIGTERM);
  // SIGINT or SIGTERM stops the context, which makes run return.
  signals_.async_wait([this](const asio::error_code&, int) { context_.stop(); });
  Accept();
  context_.run();
}

void TTcpServer::Accept() {
  acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    // An aborted accept means the acceptor was closed, so the accept loop ends; any other error
    // just accepts again.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      asio::error_code ignored;
      socket.set_option(asio::ip::tcp::no_delay(true), ignored);
      // A new connection past the Outstations limit is closed at once.
      if (shared_)
        std::make_shared<TSession>(*this, std::move(socket), nullptr)->Start();
      else if (sessions_ < setup_.Outstations)
        std::make_shared<TSession>(*this, std::move(socket), NewOutstation())->Start();
      else
        socket.close(ignored);
    }
    Accept();
  });
}

}  // namespace sim
