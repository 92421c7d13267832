// A real HTTP server on 127.0.0.1 for network tests, on a free port, serving what the test
// registers. Never bound to any other address.
#pragma once

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

// Binds server to a free port on 127.0.0.1 and serves it on thread; returns the port once it
// accepts. The listen queue is the system's largest (the library's own is 5), so that many
// clients at once measure the client and not the server. Throws when it cannot bind or serve: a
// test then fails instead of waiting for ever.
inline int StartLoopbackServer(httplib::Server& server, std::thread& thread) {
  auto socket = std::make_shared<std::atomic<int>>(-1);
  server.set_socket_options([socket](socket_t sock) {
    httplib::default_socket_options(sock);
    socket->store(sock);
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("the loopback server cannot bind to 127.0.0.1");
  if (socket->load() >= 0) ::listen(socket->load(), SOMAXCONN);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread = std::thread([&server, ended] {
    server.listen_after_bind();
    ended->store(true);
  });
  while (!server.is_running()) {
    if (ended->load()) {
      thread.join();
      throw std::runtime_error("the loopback server stopped before it served");
    }
    std::this_thread::yield();
  }
  return port;
}

class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return server_; }
  // Starts listening on 127.0.0.1; returns the port.
  int start() {
    port_ = StartLoopbackServer(server_, thread_);
    return port_;
  }
  void stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};
