/*
 * Sends real HTTP and HTTPS requests through libcurl to a StandInService started inside the test
 * process, and checks what comes back. Requests mostly go through one blocking POST helper, which
 * gathers the transfer result, status, headers and body into a value the tests compare. The tests
 * cover create, read, status and burn, then expiry, proof of work, scripted replies, request
 * recording, TLS and socket options. Each test starts its own service, so ids, queued replies and
 * recorded requests do not carry over between tests. Within a test the order of requests matters,
 * because views, challenges and scripted replies are used up as they are served.
 */
#include "service/http_transport.hpp"
#include "support/stand_in_service.hpp"
#include "support/test_certificate.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace lumivane::test {
namespace {

using nlohmann::json;
using ::testing::IsSupersetOf;
using ::testing::Pair;
using namespace std::chrono_literals;

// These serve both as request paths and as the key given to Script(), so a queued reply meets the
// request meant for it.
constexpr const char* kCreate = "/api/v1/secrets";
constexpr const char* kRead = "/api/v1/secrets/read";
constexpr const char* kStatus = "/api/v1/status";
constexpr const char* kBurn = "/api/v1/status/burn";

struct Call {
  std::string Body{};
  std::vector<std::string> Headers{}; // "Name: value"
  std::string CaFile{};               // the only trusted root for HTTPS
  // While this is false, libcurl sends no Accept-Encoding and leaves a gzip body as it arrived, so
  // a test can look at the compressed bytes.
  bool AcceptGzip = false;            // ask for gzip and decode it
  long TimeoutMs = 10000;
};

// Code tells whether the transfer worked, Status what the service said. Status stays 0 when no
// response arrived, so a test that compares only Status still fails on a broken transfer.
struct Reply {
  CURLcode Code = CURLE_OK;
  long Status = 0;
  // The status line comes first, so every real header follows a CRLF. Tests search for "\r\nName:
  // value\r\n" and so match a whole line, never a part of one.
  std::string HeaderBlock; // every header line as received, CRLF included
  std::string Body;
};

// Fits libcurl's write and header callbacks alike. The data has no terminating zero, hence the
// explicit length; returning anything but the full byte count would make libcurl abort the
// transfer.
size_t append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One POST with libcurl, redirects not followed, so that the service's own reply is seen.
Reply post(const std::string& url, const Call& call = {}) {
  Reply reply;
  CurlHandle curl(curl_easy_init());
  // libcurl keeps only a pointer to this list, so it has to live until the transfer is over.
  CurlList headers;
  for (const auto& h : call.Headers) {
    // Appending returns the head of the list, which from the second header on is the same pointer.
    // release() lets go of it first; otherwise reset() would free the very list it is given.
    headers.reset(curl_slist_append(headers.release(), h.c_str()));
  }
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // The body is not copied: call must outlive the transfer, which a temporary does, living to the
  // end of the caller's full expression. The explicit size lets a body hold zero bytes.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, call.Body.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(call.Body.size()));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, call.TimeoutMs);
  // Switches off any proxy, including one set in the environment, so that the request goes
  // straight to the local service.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  if (call.AcceptGzip) {
    curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "gzip");
  }
  if (!call.CaFile.empty()) {
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, call.CaFile.c_str());
  }
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.Body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, append);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply.HeaderBlock);
  // A failure is handed back rather than asserted, since some tests expect a timeout or a refused
  // certificate.
  reply.Code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.Status);
  return reply;
}

// Takes a path, not a whole URL, and uses the default options; tests that need headers, a timeout
// or a raw body call the other overload.
Reply post(const StandInService& service, const std::string& path, const json& body) {
  return post(service.origin() + path, {.Body = body.dump()});
}

// A body that passes every check of a service with default limits: 300 seconds is the shortest
// lifetime and 3 an allowed count. Tests change one field, so a refusal can only come from that
// field. The optional salt and status_id are left out.
json createBody(const std::string& id) {
  return {
      {"ciphertext", "Y3Q="}, {"id", id}, {"iv", "aXY="}, {"max_views", 3}, {"ttl_seconds", 300}};
}

// The whole string has to match: "2027-01-15T08:00:00Z" passes, a fraction of a second or "+00:00"
// does not. Only the shape is checked, so month 99 would pass. Null gives false before get() could
// throw.
bool isRfc3339Utc(const json& value) {
  static const std::regex pattern(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  return value.is_string() && std::regex_match(value.get<std::string>(), pattern);
}

TEST(StandInService, CreateAndReadCountViews) {
  StandInService service;
  json withSalt = createBody("a");
  withSalt["salt"] = "c2FsdA==";
  Reply created = post(service, kCreate, withSalt);
  ASSERT_EQ(created.Status, 201) << created.Body;
  json reply = json::parse(created.Body);
  EXPECT_TRUE(isRfc3339Utc(reply["expires_at"])) << reply;
  EXPECT_EQ(reply["max_views"], 3);

  Reply taken = post(service, kCreate, createBody("a"));
  EXPECT_EQ(taken.Status, 409);
  EXPECT_EQ(taken.Body, R"({"error":"id already exists"})");

  Reply first = post(service, kRead, {{"id", "a"}});
  EXPECT_EQ(first.Status, 200);
  // Comparing the whole text also catches an extra or missing key. One of three views is now
  // spent, leaving 2.
  EXPECT_EQ(first.Body, R"({"ciphertext":"Y3Q=","iv":"aXY=","salt":"c2FsdA==","views_left":2})");
  // Takes views_left from 2 to 1. The next read still delivers the secret, with 0 left, and only
  // the one after that finds nothing.
  post(service, kRead, {{"id", "a"}});
  Reply last = post(service, kRead, {{"id", "a"}});
  EXPECT_EQ(last.Body, R"({"ciphertext":"Y3Q=","iv":"aXY=","salt":"c2FsdA==","views_left":0})");
  Reply gone = post(service, kRead, {{"id", "a"}});
  EXPECT_EQ(gone.Status, 404);
  EXPECT_EQ(gone.Body, R"({"error":"secret not found"})");

  // Without a salt the reply has no "salt" key; a used-up id may be taken again.
  ASSERT_EQ(post(service, kCreate, createBody("a")).Status, 201);
  EXPECT_EQ(post(service, kRead, {{"id", "a"}}).Body,
            R"({"ciphertext":"Y3Q=","iv":"aXY=","views_left":2})");
}

TEST(StandInService, CreateRejectsMalformedBodies) {
  auto without = [](const char* key) {
    json body = createBody("a");
    body.erase(key);
    return body.dump();
  };
  // Sets or replaces one field, so it can also add the optional ones that createBody() leaves out.
  auto with = [](const char* key, json value) {
    json body = createBody("a");
    body[key] = std::move(value);
    return body.dump();
  };
  // Zero views and a negative lifetime count as malformed here. A well-formed number outside the
  // limits, such as 2 views, gets a different message, which the next test checks.
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {"{", "request body must be a JSON object"},   // not JSON
      {"[1]", "request body must be a JSON object"}, // JSON, not an object
      {without("id"), "invalid id"},
      {with("ciphertext", ""), "invalid ciphertext"},
      {without("iv"), "invalid iv"},
      {with("max_views", "2"), "invalid max_views"}, // a string, not an integer
      {with("max_views", 2.5), "invalid max_views"},
      {with("max_views", 0), "invalid max_views"},
      {with("ttl_seconds", -1), "invalid ttl_seconds"},
      {with("salt", 5), "invalid salt"},
      {with("status_id", ""), "invalid status_id"},
  };
  StandInService service;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Reply reply = post(service.origin() + kCreate, {.Body = c.body});
    EXPECT_EQ(reply.Status, 400);
    EXPECT_EQ(reply.Body, json({{"error", c.error}}).dump());
  }
}

// A real service takes lifetimes of 5m to 168h and 1, 3 or 5 views; a trial against the
// stand-in must meet the same refusal, unless a test lifts the limit.
TEST(StandInService, CreateTakesOnlyTheLimitsOfARealService) {
  constexpr const char* kBadViews = R"({"error":"max_views must be 1, 3 or 5"})";
  constexpr const char* kBadTtl = R"({"error":"ttl_seconds must be between 300 and 604800"})";
  struct Case {
    int64_t ttl;
    int64_t views;
    const char* refusal; // nullptr: accepted
  } cases[] = {
      {300, 1, nullptr},     // 5m, the shortest
      {604800, 5, nullptr},  // 168h, the longest
      {299, 3, kBadTtl},     // a second short of 5m
      {604801, 3, kBadTtl},  // a second past 168h
      {60, 3, kBadTtl},      // 1m
      {86400, 2, kBadViews}, // not a count the web page offers
      {86400, 6, kBadViews},
  };
  StandInService strict;
  // Gets the same bodies as the strict service and must accept them all, which shows that the
  // limits alone caused each refusal.
  StandInService relaxed({.AnyTtl = true, .AnyViews = true});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ttl) + "s, " + std::to_string(c.views) + " views");
    // Every case needs its own id: both services keep what they accept, and a repeated id would be
    // answered with 409 instead of 201.
    json body = createBody("id" + std::to_string(n++));
    body["ttl_seconds"] = c.ttl;
    body["max_views"] = c.views;
    Reply reply = post(strict, kCreate, body);
    EXPECT_EQ(reply.Status, c.refusal ? 400 : 201) << reply.Body;
    if (c.refusal) {
      EXPECT_EQ(reply.Body, c.refusal);
    }
    EXPECT_EQ(post(relaxed, kCreate, body).Status, 201);
  }
}

TEST(StandInService, StatusReportsOpeningsAndBurnDeletes) {
  StandInService service;
  json body = createBody("a");
  body["max_views"] = 3;
  // Status and burn look the secret up by this second id, while reads use "a".
  body["status_id"] = "s";
  Reply created = post(service, kCreate, body);
  ASSERT_EQ(created.Status, 201);
  json expiresAt = json::parse(created.Body)["expires_at"];

  json unopened = json::parse(post(service, kStatus, {{"id", "s"}}).Body);
  // The whole object is compared, so the opening times must be present as null, and the expiry
  // must be the very string that the create returned.
  EXPECT_EQ(unopened, json({{"expires_at", expiresAt},
                            {"first_opened_at", nullptr},
                            {"last_opened_at", nullptr},
                            {"max_views", 3},
                            {"state", "unopened"},
                            {"views_left", 3}}));

  ASSERT_EQ(post(service, kRead, {{"id", "a"}}).Status, 200);
  json opened = json::parse(post(service, kStatus, {{"id", "s"}}).Body);
  EXPECT_EQ(opened["state"], "opened");
  EXPECT_EQ(opened["views_left"], 2);
  EXPECT_TRUE(isRfc3339Utc(opened["first_opened_at"])) << opened;
  EXPECT_TRUE(isRfc3339Utc(opened["last_opened_at"])) << opened;

  // Two views are still left here, so the 404 for the read below comes from the burn and not from
  // used-up views. The burn reply itself is the last one to describe the secret.
  Reply burned = post(service, kBurn, {{"id", "s"}});
  EXPECT_EQ(burned.Status, 200);
  json burnedBody = json::parse(burned.Body);
  EXPECT_EQ(burnedBody["state"], "burned");
  EXPECT_EQ(burnedBody["views_left"], 0);
  EXPECT_EQ(post(service, kStatus, {{"id", "s"}}).Status, 404);
  EXPECT_EQ(post(service, kRead, {{"id", "a"}}).Status, 404);
  EXPECT_EQ(post(service, kBurn, {{"id", "unknown"}}).Status, 404);
}

TEST(StandInService, SecretsExpireOnTheServiceClock) {
  // Created a tenth of a second before a full second, checked a little after it: the lifetime
  // counts from the moment of the create, not from the second it began in.
  std::atomic<std::chrono::system_clock::time_point> clock{
      std::chrono::system_clock::time_point(1'800'000'000s) + 900ms};
  // The service answers on another thread than the test's, hence the atomic. The lambda holds a
  // reference, so clock is declared first and outlives the service.
  StandInService service({.Clock = [&clock] { return clock.load(); }});
  json body = createBody("a");
  body["status_id"] = "s";
  ASSERT_EQ(post(service, kCreate, body).Status, 201);
  // With T the full second, the create at T+0.9 s makes the secret last until T+300.9 s. This step
  // and the 299 s lead to T+300.1 s, still alive, though a lifetime counted from T would be over.
  // One more second gives T+301.1 s, past the end.
  clock = clock.load() + 200ms;
  service.AdvanceClock(299s);
  EXPECT_EQ(post(service, kStatus, {{"id", "s"}}).Status, 200);
  service.AdvanceClock(1s);
  EXPECT_EQ(post(service, kRead, {{"id", "a"}}).Status, 404);
  EXPECT_EQ(post(service, kStatus, {{"id", "s"}}).Status, 404);
  // An expired secret frees its id as well; otherwise this would be a 409.
  EXPECT_EQ(post(service, kCreate, body).Status, 201);
}

// The first answer to challenge whose SHA-256 does, or does not, start with a zero byte (8
// leading zero bits).
std::string firstAnswer(const std::string& challenge, bool meets8Bits) {
  // Tries "challenge.0", "challenge.1" and so on without an upper bound. About 1 digest in 256
  // starts with a zero byte, so a solution takes some 256 tries on average, and a wrong answer is
  // nearly always the first.
  for (int counter = 0;; ++counter) {
    std::string answer = challenge + "." + std::to_string(counter);
    std::array<unsigned char, 32> digest{};
    EVP_Digest(answer.data(), answer.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
    if ((digest[0] == 0) == meets8Bits) {
      return answer;
    }
  }
}

std::string solve8(const std::string& challenge) {
  return firstAnswer(challenge, true);
}

TEST(StandInService, DemandsASingleUseProofOfWork) {
  StandInService service({.PowBits = 8});
  auto createWith = [&](const std::string& answer) {
    return post(service.origin() + kCreate,
                {.Body = createBody("a").dump(), .Headers = {"X-LumiVane-PoW: " + answer}});
  };
  // Checks that a reply is a complete demand for proof of work and returns its challenge. Some
  // calls below drop the result and use only the checks.
  auto challengeOf = [](const Reply& reply) {
    EXPECT_EQ(reply.Status, 428);
    json body = json::parse(reply.Body);
    EXPECT_EQ(body["error"], "proof of work required");
    EXPECT_EQ(body["pow"]["bits"], 8);
    EXPECT_TRUE(body["pow"]["challenge"].is_string() && !body["pow"]["challenge"].empty());
    return body["pow"]["challenge"].get<std::string>();
  };

  std::string answer = solve8(challengeOf(post(service, kCreate, createBody("a"))));
  EXPECT_EQ(createWith(answer).Status, 201);
  // Reading demands a proof too, not just creating.
  EXPECT_EQ(post(service, kRead, {{"id", "a"}}).Status, 428);

  // Id "a" is already taken, yet the reply is 428 and not 409: the proof is checked before the id.
  std::string fresh = challengeOf(createWith(answer)); // an answer is good once
  std::string solved = solve8(fresh);
  // Not the solution's neighbour: that one meets 8 bits by chance 1 time in 256.
  challengeOf(createWith(firstAnswer(fresh, false)));
  challengeOf(createWith(solved)); // the wrong answer used the challenge up
  // The digest has its 8 zero bits, but the service never gave out this challenge, so the work
  // counts for nothing.
  challengeOf(createWith(solve8("never-issued")));
}

TEST(StandInService, ScriptedRepliesComeFirstThenRealSemantics) {
  StandInService service;
  // Replies for one path queue up in the order scripted: this one serves two requests, the next
  // one a single request.
  service.Script(kCreate, {.Status = 409, .Body = R"({"error":"taken"})"}, 2);
  service.Script(
      kCreate,
      {.Status = 599, .Body = "x", .Headers = {{"X-Extra", "1"}}, .ContentType = "text/plain"});
  for (int i = 0; i < 2; ++i) {
    Reply conflict = post(service, kCreate, createBody("a"));
    EXPECT_EQ(conflict.Status, 409);
    EXPECT_EQ(conflict.Body, R"({"error":"taken"})");
  }
  Reply odd = post(service, kCreate, createBody("a"));
  EXPECT_EQ(odd.Status, 599);
  EXPECT_EQ(odd.Body, "x");
  EXPECT_NE(odd.HeaderBlock.find("\r\nX-Extra: 1\r\n"), std::string::npos) << odd.HeaderBlock;
  EXPECT_NE(odd.HeaderBlock.find("\r\nContent-Type: text/plain\r\n"), std::string::npos);
  // A 201 rather than a 409 shows that the three scripted requests stored nothing under "a".
  EXPECT_EQ(post(service, kCreate, createBody("a")).Status, 201);

  // Any path can be scripted, including those without real semantics.
  service.Script("/moved", ScriptedReply::Redirect(307, "/api/v1/secrets/read"));
  Reply moved = post(service.origin() + "/moved");
  EXPECT_EQ(moved.Status, 307);
  EXPECT_NE(moved.HeaderBlock.find("\r\nLocation: /api/v1/secrets/read\r\n"), std::string::npos);
  // The one scripted reply is used up, and the path has no behaviour of its own to fall back on.
  EXPECT_EQ(post(service.origin() + "/moved").Status, 404);
}

TEST(StandInService, ScriptedBodiesAreSentAsGivenOrGzipped) {
  StandInService service;
  const std::string big(100000, 'a');
  // Queued twice: once for a client that takes the bytes as they are, once for one that decodes
  // them.
  service.Script(kRead, {.Body = big, .Gzip = true}, 2);
  service.Script(kStatus, {.Body = big});

  Reply raw = post(service.origin() + kRead);
  EXPECT_NE(raw.HeaderBlock.find("\r\nContent-Encoding: gzip\r\n"), std::string::npos);
  // The two bytes that open every gzip stream. The client did not ask for gzip, so the script
  // alone decides on compression.
  EXPECT_EQ(raw.Body.substr(0, 2), "\x1f\x8b");
  EXPECT_LT(raw.Body.size(), big.size());
  EXPECT_EQ(post(service.origin() + kRead, {.AcceptGzip = true}).Body, big);

  // httplib compresses JSON bodies on its own when the client accepts it; scripted ones never.
  Reply plain = post(service.origin() + kStatus, {.AcceptGzip = true});
  EXPECT_EQ(plain.HeaderBlock.find("Content-Encoding"), std::string::npos) << plain.HeaderBlock;
  EXPECT_EQ(plain.Body, big);

  // A client that hangs up in the middle of a long reply leaves the process running.
  service.Script(kBurn, {.Body = std::string(std::size_t{64} << 20, 'b')});
  CurlHandle curl(curl_easy_init());
  curl_easy_setopt(curl.get(), CURLOPT_URL, (service.origin() + kBurn).c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, "");
  // The plus sign turns the lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. Accepting 0 bytes of a non-empty chunk makes libcurl give up with
  // CURLE_WRITE_ERROR.
  curl_easy_setopt(
      curl.get(), CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t, void*) { return size_t{0}; });
  EXPECT_EQ(curl_easy_perform(curl.get()), CURLE_WRITE_ERROR);
  curl.reset();
  EXPECT_EQ(post(service.origin() + kCreate, {.Body = createBody("a").dump()}).Status, 201);
}

TEST(StandInService, DelaysAndHeldRepliesEndWithTheService) {
  // Held by pointer so that the test can choose when the destructor runs.
  auto service = std::make_unique<StandInService>();
  service->Script(kRead, {.Delay = 300ms});
  service->Script(kStatus, {.NeverAnswer = true});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(post(service->origin() + kRead).Status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  // Only the client gives up here, after 200 ms; the service never answers this request.
  EXPECT_EQ(post(service->origin() + kStatus, {.TimeoutMs = 200}).Code, CURLE_OPERATION_TIMEDOUT);
  // A long delay still pending: the destructor cuts it short instead of waiting it out.
  service->Script(kCreate, {.Delay = 1h});
  // Copies the origin, because the service is destroyed while this thread may still be in its
  // request.
  std::thread waiting([origin = service->origin()] { post(origin + kCreate); });
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  // The delayed request is the third, after the read and the status call. It is recorded on
  // arrival, before its delay ends, so the count tells when the service is holding it. The
  // deadline keeps a lost request from hanging the test.
  while (service->Requests().size() < 3 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(service->Requests().size(), 3u) << "the delayed request never arrived";
  service.reset();
  waiting.join();
}

TEST(StandInService, RecordsEveryRequestAsReceived) {
  StandInService service;
  // The length is explicit because the text starts with a zero byte, at which a plain literal
  // would end: 2 raw bytes and 9 characters make the 11 that Content-Length must show.
  const std::string body("\x00\xff{not json", 11);
  post(service.origin() + kCreate + "?q=1",
       {.Body = body, .Headers = {"x-Custom: A b", "X-Custom: c"}});
  // After a 303 libcurl goes on with a GET without a body, so this one transfer leaves two
  // records, "/hop" and "/after".
  service.Script("/hop", ScriptedReply::Redirect(303, "/after"));
  CurlHandle curl(curl_easy_init());
  curl_easy_setopt(curl.get(), CURLOPT_URL, (service.origin() + "/hop").c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, "x");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
  std::string ignored;
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &ignored);
  // The 404 for "/after" still counts as a completed transfer, since libcurl reports HTTP errors
  // as failures only when asked to.
  ASSERT_EQ(curl_easy_perform(curl.get()), CURLE_OK);

  std::vector<RecordedRequest> requests = service.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const RecordedRequest& first = requests[0];
  EXPECT_EQ(first.Method, "POST");
  // The recorded path leaves out the query "?q=1" that was sent.
  EXPECT_EQ(first.Path, kCreate);
  EXPECT_EQ(first.Body, body);
  // Lookup ignores case and counts repeated headers, while the record keeps each name as the
  // client spelled it.
  EXPECT_EQ(first.HeaderCount("X-CUSTOM"), 2u);
  EXPECT_THAT(first.Headers, IsSupersetOf({Pair("x-Custom", "A b"), Pair("X-Custom", "c")}));
  EXPECT_EQ(first.Header("content-length"), "11");
  EXPECT_EQ(first.Header("Nope"), std::nullopt);
  // Allows only what libcurl sends by itself and the two custom names, so a header that the
  // service side added to the record would fail here.
  for (const auto& [name, value] : first.Headers) {
    EXPECT_TRUE(name == "Host" || name == "Accept" || name == "Content-Length" ||
                name == "Content-Type" || name == "x-Custom" || name == "X-Custom")
        << name;
  }
  EXPECT_EQ(requests[1].Path, "/hop");
  EXPECT_EQ(requests[2].Method, "GET");
  EXPECT_EQ(requests[2].Path, "/after");
  EXPECT_EQ(requests[2].Body, "");
}

TEST(StandInService, ServesHttpsWithTheGeneratedCertificate) {
  std::string certFile;
  {
    // The inner block ends the service's life before the check that its certificate file is gone.
    StandInService service({.Tls = true});
    certFile = service.certFile();
    EXPECT_EQ(service.origin().rfind("https://127.0.0.1:", 0), 0u) << service.origin();
    EXPECT_TRUE(std::filesystem::exists(certFile));
    Reply trusted =
        post(service.origin() + kCreate, {.Body = createBody("a").dump(), .CaFile = certFile});
    EXPECT_EQ(trusted.Code, CURLE_OK);
    EXPECT_EQ(trusted.Status, 201);

    TestCertificate other;
    // The same service, asked with a root that did not issue its certificate: the handshake has to
    // fail, which shows that the success above depended on the right file.
    Reply refused = post(service.origin() + kCreate,
                         {.Body = createBody("b").dump(), .CaFile = other.certFile()});
    EXPECT_EQ(refused.Code, CURLE_PEER_FAILED_VERIFICATION);
  }
  EXPECT_FALSE(std::filesystem::exists(certFile));
  EXPECT_TRUE(StandInService().certFile().empty());
}

// The TCP_NODELAY setting of every connection that `service` accepted, found among this
// process's sockets by their local port.
std::vector<int> acceptedNoDelay(const StandInService& service) {
  const int port = std::stoi(service.origin().substr(service.origin().rfind(':') + 1));
  std::vector<int> found;
  // Linux lists each open descriptor here under its number. Those that are not sockets, such as
  // the one reading this folder, drop out when getsockname fails.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{};
    socklen_t size = sizeof local;
    int listening = 0;
    socklen_t intSize = sizeof listening;
    // Keeps only the service's end of each connection. The client's end has the service's port as
    // its remote port, not its local one, and the listening socket is dropped by SO_ACCEPTCONN.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != port ||
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &intSize) != 0 || listening != 0) {
      continue;
    }
    // Stays -1 if the option cannot be read, so a failure cannot pass for a setting of 0 or 1.
    int noDelay = -1;
    getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &intSize);
    found.push_back(noDelay);
  }
  return found;
}

// A reply written after the session tickets of TLS 1.3 would otherwise wait for the client's
// delayed acknowledgement, some 40 ms per request.
TEST(StandInService, AnswersWithoutNagleDelay) {
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    StandInService service({.Tls = tls});
    CurlHandle curl(curl_easy_init());
    const std::string url = service.origin() + "/";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, service.certFile().c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    // Sends a HEAD request. Its status does not matter; it only has to open a connection.
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    ASSERT_EQ(curl_easy_perform(curl.get()), CURLE_OK);
    // The handle keeps the connection open, so the service still holds its end.
    EXPECT_EQ(acceptedNoDelay(service), std::vector<int>{1});
  }
}

} // namespace
} // namespace lumivane::test
