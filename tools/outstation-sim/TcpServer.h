#pragma once
// The simulator's TCP side on an event loop: it accepts masters on one
// loopback port and serves each connection. With one outstation, every
// connection talks to the same outstation, whose state (queued events, READ
// count) outlives a connection. With many, each connection is an outstation
// of its own, with the same address and database, for as long as it lasts,
// and connections beyond that number are closed at once.
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/signal_set.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "Outstation.h"

namespace sim {

struct TServerSetup {
  uint16_t Port = 0;  // 0: a free port
  size_t Outstations = 1;
  bool Verbose = false;
};

class TTcpServer {
 public:
  TTcpServer(TServerSetup setup, TPointDatabase db, TOutstationConfig config);
  ~TTcpServer();

  // Listens and prints "listening on 127.0.0.1:PORT"; false with a message on stderr.
  bool Listen();
  // Serves until SIGINT or SIGTERM.
  void Run();

 private:
  class TSession;

  void Accept();
  std::unique_ptr<TOutstation> NewOutstation() const;

  TServerSetup setup_;
  TPointDatabase db_;
  TOutstationConfig config_;
  std::unique_ptr<TOutstation> shared_;  // with one outstation
  size_t sessions_ = 0;                  // connections open
  asio::io_context context_;
  asio::ip::tcp::acceptor acceptor_;
  asio::signal_set signals_;
};

}  // namespace sim
