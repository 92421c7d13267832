// Answers of a hostile server, for tests of a client's bounds: a body without end, a gzip body far
// larger decoded than sent, a length announced and never sent, one byte a second. Each route counts
// its requests and the body bytes it handed to the socket, and gives up as soon as the client has
// gone or the routes are released. Declare the routes after the server they are added to, so that
// they are released before it stops.
#pragma once

#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

class HostileRoutes {
 public:
  // The body of the answers of /endless and /trickle.
  static constexpr char kFill = 'p';

  // Adds the routes: /endless (a body that never ends, no length), /gzip-endless (gzip of zeros
  // that never ends), /gzip-bomb (gzip of bombDecodedBytes zeros, its small length announced),
  // /announce-huge (2^40 bytes announced, none sent) and /trickle (one byte a second, no end).
  HostileRoutes(httplib::Server& server, size_t bombDecodedBytes = size_t{64} << 20)
      : state_(std::make_shared<State>()) {
    for (const char* path :
         {"/endless", "/gzip-endless", "/gzip-bomb", "/announce-huge", "/trickle"})
      state_->routes[path];
    auto state = state_;
    server.Get("/endless", [state](const httplib::Request&, httplib::Response& res) {
      Route& route = state->Count("/endless");
      res.set_chunked_content_provider(
          "image/jpeg", [state, &route](size_t, httplib::DataSink& sink) {
            const std::string chunk(64 * 1024, kFill);
            if (state->released || !sink.write(chunk.data(), chunk.size())) return false;
            route.bytes += static_cast<int64_t>(chunk.size());
            return true;
          });
    });
    server.Get("/gzip-endless", [state](const httplib::Request&, httplib::Response& res) {
      Route& route = state->Count("/gzip-endless");
      auto stream = std::make_shared<Gzip>();
      res.set_header("Content-Encoding", "gzip");
      res.set_chunked_content_provider(
          "image/jpeg", [state, &route, stream](size_t, httplib::DataSink& sink) {
            const std::string out = stream->Zeros(size_t{1} << 20, Z_SYNC_FLUSH);
            if (state->released || !sink.write(out.data(), out.size())) return false;
            route.bytes += static_cast<int64_t>(out.size());
            return true;
          });
    });
    state_->bomb = GzipOfZeros(bombDecodedBytes);
    server.Get("/gzip-bomb", [state](const httplib::Request&, httplib::Response& res) {
      state->Count("/gzip-bomb").bytes += static_cast<int64_t>(state->bomb.size());
      res.set_header("Content-Encoding", "gzip");
      res.set_content(state->bomb, "image/jpeg");
    });
    server.Get("/announce-huge", [state](const httplib::Request&, httplib::Response& res) {
      state->Count("/announce-huge");
      res.set_content_provider(uint64_t{1} << 40, "image/jpeg",
                               [state](size_t, size_t, httplib::DataSink& sink) {
                                 state->WaitWhileConnected(sink, std::chrono::seconds(30));
                                 return false;
                               });
    });
    server.Get("/trickle", [state](const httplib::Request&, httplib::Response& res) {
      Route& route = state->Count("/trickle");
      res.set_chunked_content_provider("image/jpeg",
                                       [state, &route](size_t, httplib::DataSink& sink) {
                                         if (state->released || !sink.write(&kFill, 1))
                                           return false;
                                         ++route.bytes;
                                         state->WaitWhileConnected(sink, std::chrono::seconds(1));
                                         return true;
                                       });
    });
  }
  ~HostileRoutes() { state_->released = true; }
  HostileRoutes(const HostileRoutes&) = delete;
  HostileRoutes& operator=(const HostileRoutes&) = delete;

  // A whole gzip stream that decodes to `count` zero bytes.
  static std::string GzipOfZeros(size_t count) {
    Gzip gzip;
    return gzip.Zeros(count, Z_FINISH);
  }

  int requests(const std::string& path) const { return state_->routes.at(path).requests; }
  int64_t bytesSent(const std::string& path) const { return state_->routes.at(path).bytes; }
  void reset() {
    for (auto& [path, route] : state_->routes) {
      route.requests = 0;
      route.bytes = 0;
    }
  }

 private:
  struct Route {
    std::atomic<int> requests{0};
    std::atomic<int64_t> bytes{0};
  };
  struct State {
    std::atomic<bool> released{false};
    std::map<std::string, Route> routes;  // fixed once the routes are added
    std::string bomb;

    Route& Count(const std::string& path) {
      Route& route = routes.at(path);
      ++route.requests;
      return route;
    }
    // Sleeps in short steps until the time is up, the client has gone or the routes are released.
    void WaitWhileConnected(httplib::DataSink& sink, std::chrono::milliseconds time) {
      const auto until = std::chrono::steady_clock::now() + time;
      while (!released && sink.is_writable() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  // A gzip stream of zeros, made as it is sent.
  class Gzip {
   public:
    Gzip() {
      if (deflateInit2(&z_, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    }
    ~Gzip() { deflateEnd(&z_); }
    Gzip(const Gzip&) = delete;
    Gzip& operator=(const Gzip&) = delete;
    // The next `count` zeros of the stream; flush as deflate takes it, applied after the last.
    std::string Zeros(size_t count, int flush) {
      static const std::string zeros(size_t{1} << 20, '\0');
      std::string out;
      char buffer[16384];
      do {
        const size_t step = std::min(count, zeros.size());
        count -= step;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z_.avail_in = static_cast<uInt>(step);
        const int mode = count == 0 ? flush : Z_NO_FLUSH;
        do {
          z_.next_out = reinterpret_cast<Bytef*>(buffer);
          z_.avail_out = sizeof buffer;
          deflate(&z_, mode);
          out.append(buffer, sizeof buffer - z_.avail_out);
        } while (z_.avail_out == 0);
      } while (count > 0);
      return out;
    }

   private:
    z_stream z_{};
  };

  std::shared_ptr<State> state_;
};
