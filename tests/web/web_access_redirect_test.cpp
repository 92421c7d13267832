#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/core/text.h"
#include "support/deadline.h"
#include "support/gzip.h"
#include "support/hostile_routes.h"
#include "support/http_server.h"
#include "web/web_access.h"

namespace {

// Whatever the status of an HTTP redirect, the answer it leads to meets the body limit and the
// content decoding of a direct answer, and the redirect's own body is never judged: here it is
// over the limit and in an encoding nobody asked for.
TEST(WebAccessRedirectTest, TheTargetIsJudgedAndTheRedirectsOwnBodyNever) {
  constexpr int64_t kLimit = 1 << 20;
  LoopbackServer http;
  http.server().set_keep_alive_max_count(1);
  HostileRoutes hostile(http.server());
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  const std::string packed = GzipOf(text);
  http.server().Get("/fine.txt", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(packed, "text/plain");
  });
  const std::string garbage(2 * kLimit, '\x9c');
  http.server().Get(R"(/hop/(\d+)(/.+))", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect(req.matches[2].str(), std::stoi(req.matches[1].str()));
    res.set_header("Content-Encoding", "x-garbage");
    res.set_content(garbage, "text/html");
  });
  http.start();

  struct Target {
    const char* path;
    bool tooLarge;  // else the decoded text comes
  } targets[] = {
      {"/gzip-bomb", true},      // small as sent, far over the limit decoded
      {"/announce-huge", true},  // over the limit by its announced length alone
      {"/fine.txt", false},
  };
  for (int status : {301, 302, 303, 307, 308}) {
    for (const Target& target : targets) {
      const std::string name = std::to_string(status) + " to " + target.path;
      SCOPED_TRACE(name);
      WebRequest request;
      request.url = U(http.url("/hop/" + std::to_string(status) + target.path));
      request.maxBodyBytes = kLimit;
      rg_DorvaneWangYeFangWenLei web;
      ByteBuffer body;
      WebOutcome outcome;
      test_support::MustFinishWithin(std::chrono::seconds(60), name.c_str(),
                                     [&] { body = web.Visit(request, &outcome); });
      EXPECT_EQ(outcome.tooLarge, target.tooLarge) << TextToUtf8(DescribeOutcome(outcome));
      EXPECT_EQ(outcome.Succeeded(), !target.tooLarge) << TextToUtf8(DescribeOutcome(outcome));
      const std::string got(body.begin(), body.end());
      EXPECT_TRUE(got == (target.tooLarge ? "" : text)) << got.size() << " bytes came";
    }
  }
  EXPECT_EQ(hostile.requests("/gzip-bomb"), 5);
  EXPECT_EQ(hostile.requests("/announce-huge"), 5);
}

}  // namespace
