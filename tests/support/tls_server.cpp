/*
 * Makes a throwaway P-256 key and a self-signed X.509 v3 certificate with OpenSSL, writes both as
 * PEM files, and serves HTTPS from them with an httplib SSLServer on a background thread.
 * LoopbackTlsServer's constructor calls MakeSelfSignedCertificate and creates the server only when
 * that succeeds, so valid() is false otherwise. start passes the server and thread to
 * StartLoopbackServer and keeps the port it returns. stop, which the destructor also runs, stops
 * and joins only when a thread was started.
 */
#include "support/tls_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "support/http_server.h"

namespace {

bool AddExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject, so values such as the "hash" key
  // identifier come from this certificate itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext keeps its own copy, so the local extension is freed in both outcomes.
  X509_EXTENSION_free(ext);
  return ok;
}

bool WritePem(const std::filesystem::path& file, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  // Only one object is written per call: the certificate when it is non-null, else the key, which
  // is written unencrypted.
  bool ok = cert ? PEM_write_X509(f, cert) == 1
                 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose is checked too, because buffered output can fail only when it is flushed on close.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool MakeSelfSignedCertificate(const std::filesystem::path& folder,
                               const std::vector<std::string>& dnsNames,
                               std::filesystem::path& certFile, std::filesystem::path& keyFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    // Version numbers are zero-based, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // notBefore is one hour in the past, which tolerates clock skew; notAfter is one day ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    const std::string cn = dnsNames.empty() ? "localhost" : dnsNames.front();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    std::string san = "IP:127.0.0.1";
    for (const std::string& dns : dnsNames) san += ",DNS:" + dns;
    // CA:TRUE with keyCertSign lets a client that loads certFile use this certificate as its own
    // trust anchor.
    ok = AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
         AddExtension(cert, NID_subject_alt_name, san) &&
         AddExtension(cert, NID_subject_key_identifier, "hash") &&
         X509_sign(cert, key, EVP_sha256()) > 0;
  }
  // Both paths are set even when creation failed.
  certFile = folder / "server-cert.pem";
  keyFile = folder / "server-key.pem";
  ok = ok && WritePem(certFile, cert, nullptr) && WritePem(keyFile, nullptr, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

LoopbackTlsServer::LoopbackTlsServer(const std::filesystem::path& folder,
                                     const std::vector<std::string>& dnsNames) {
  if (MakeSelfSignedCertificate(folder, dnsNames, certFile_, keyFile_))
    server_ = std::make_unique<httplib::SSLServer>(certFile_.c_str(), keyFile_.c_str());
}

int LoopbackTlsServer::start() {
  if (!valid()) return -1;
  // The server runs on thread_; stop must be called before the server is destroyed, which the
  // destructor does.
  port_ = StartLoopbackServer(*server_, thread_);
  return port_;
}

void LoopbackTlsServer::stop() {
  // Without a successful start the thread is not joinable, so server_, which may be null, is never
  // touched.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}
