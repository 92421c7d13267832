// A TLS server on 127.0.0.1 with a self-signed certificate made at test time, for tests that need
// HTTPS: a client must refuse it unless told to trust the certificate's file.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Writes a fresh self-signed certificate (its own CA) and its key as PEM files into folder, valid
// for the given DNS names and for IP 127.0.0.1. Returns false when OpenSSL fails.
bool MakeSelfSignedCertificate(const std::filesystem::path& folder,
                               const std::vector<std::string>& dnsNames,
                               std::filesystem::path& certFile, std::filesystem::path& keyFile);

class LoopbackTlsServer {
 public:
  // Makes the certificate in folder (which must outlive the server).
  LoopbackTlsServer(const std::filesystem::path& folder, const std::vector<std::string>& dnsNames);
  ~LoopbackTlsServer() { stop(); }
  LoopbackTlsServer(const LoopbackTlsServer&) = delete;
  LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

  bool valid() const { return server_ && server_->is_valid(); }
  httplib::Server& server() { return *server_; }
  const std::filesystem::path& certFile() const { return certFile_; }
  // Starts listening on 127.0.0.1; returns the port.
  int start();
  void stop();
  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::filesystem::path certFile_, keyFile_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};
