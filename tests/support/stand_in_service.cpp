#include "support/stand_in_service.hpp"

#include "support/gzip.hpp"
#include "support/pow_challenges.hpp"
#include "support/secret_store.hpp"
#include "support/test_certificate.hpp"
#include "support/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <httplib.h>
#include <map>
#include <mutex>
#include <openssl/ssl.h>
#include <pthread.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <thread>

namespace lumivane::test {
namespace {

using nlohmann::json;

constexpr const char* kHost = "127.0.0.1";
constexpr const char* kPowHeader = "X-LumiVane-PoW";
constexpr const char* kJsonType = "application/json";
// An idle connection holds a worker, and so the stop, for up to this long: the wait for the
// next request on a kept-alive connection, and the wait for each read or write.
constexpr time_t kIdleSeconds = 1;
constexpr int kHeldReplyStatus = 503;
// Enough for a thousand parallel clients; each worker serves one connection at a time.
constexpr std::size_t kMaxWorkers = 1024;
constexpr const char* kLegacyCipher = "AES128-SHA:@SECLEVEL=0";

enum class Operation { Create, Read, Status, Burn };

const std::map<std::string, Operation, std::less<>> kOperations = {
    {"/api/v1/secrets", Operation::Create},
    {"/api/v1/secrets/read", Operation::Read},
    {"/api/v1/status", Operation::Status},
    {"/api/v1/status/burn", Operation::Burn},
};

// Headers that httplib adds to a request itself; they never came from the client.
bool isPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The body goes out through a sized content provider: httplib then sends it as it is, where a
// plain body with a JSON or text type would be compressed whenever the client accepts that.
void setBody(httplib::Response& res, Bytes body, const std::string& contentType) {
  if (body.empty()) {
    return;
  }
  auto shared = std::make_shared<const Bytes>(std::move(body));
  res.set_content_provider(shared->size(), contentType,
                           [shared](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(shared->data() + offset, length);
                           });
}

// TLS 1.0 and 1.1 sign the key exchange with SHA-1, which a current client refuses; with RSA
// key exchange there is no such signature, so only security level 0 and the cipher remain.
bool onlyLegacyTls(SSL_CTX* ctx) {
  return SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION) == 1 &&
         SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION) == 1 &&
         SSL_CTX_set_cipher_list(ctx, kLegacyCipher) == 1;
}

// The path as a log line shows it: bytes outside printable ASCII as \xNN, so that a request
// cannot write control sequences to the terminal that watches the log.
std::string printable(std::string_view path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : path) {
    if (c < 0x20 || c >= 0x7f || c == '\\') {
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// What the service answers from the headers alone, before any of the body is read: 413 when
// Content-Length announces more than it takes, 411 for a body without a length (chunked),
// which httplib would read whole before it counts it.
std::optional<JsonReply> refusalBeforeBody(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) {
    return JsonReply{411, {{"error", "length required"}}};
  }
  const std::string length = req.get_header_value("Content-Length");
  std::size_t value = 0;
  auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), value);
  if (ec == std::errc::result_out_of_range ||
      (ec == std::errc() && end == length.data() + length.size() && value > kMaxRequestBody)) {
    return JsonReply{413, {{"error", "request body too large"}}};
  }
  return std::nullopt;
}

void refuse(JsonReply refusal, httplib::Response& res) {
  res.status = refusal.Status;
  // The body is left unread, so the connection cannot carry another request.
  res.set_header("Connection", "close");
  setBody(res, refusal.Body.dump(), kJsonType);
}

} // namespace

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers) {
    if (sameName(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

std::size_t RecordedRequest::HeaderCount(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(
      Headers.begin(), Headers.end(), [name](const auto& h) { return sameName(h.first, name); }));
}

ScriptedReply ScriptedReply::Redirect(int status, std::string location) {
  ScriptedReply reply;
  reply.Status = status;
  reply.Headers.emplace_back("Location", std::move(location));
  return reply;
}

struct StandInService::Impl {
  int powBits = 0;
  bool recordRequests = true;
  std::unique_ptr<TestCertificate> certificate;
  std::string origin;
  std::string noCertFile;

  mutable std::mutex mu;
  SecretStore store;
  PowChallenges challenges;
  std::map<std::string, std::deque<ScriptedReply>, std::less<>> scripts;
  std::vector<RecordedRequest> requests;

  std::mutex stopMu;
  std::condition_variable stopCv;
  bool stopping = false;

  std::unique_ptr<httplib::Server> server;
  std::atomic<bool> listenEnded = false;
  std::thread thread;

  void handle(const httplib::Request& req, httplib::Response& res);
  std::optional<ScriptedReply> record(const httplib::Request& req);
  JsonReply realReply(const httplib::Request& req);
  void answerScripted(ScriptedReply reply, httplib::Response& res);
  // Waits until the service stops, or at most `limit` when one is given.
  void waitForStop(std::optional<std::chrono::milliseconds> limit);
};

std::optional<ScriptedReply> StandInService::Impl::record(const httplib::Request& req) {
  std::lock_guard lock(mu);
  if (recordRequests) {
    RecordedRequest rec{req.method, req.path, {}, req.body};
    for (const auto& [name, value] : req.headers) {
      if (!isPseudoHeader(name)) {
        rec.Headers.emplace_back(name, value);
      }
    }
    // httplib 0.11 keeps headers sorted by name, 0.18 hashed: sort them here for both.
    std::stable_sort(rec.Headers.begin(), rec.Headers.end(), [](const auto& a, const auto& b) {
      return strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
    });
    requests.push_back(std::move(rec));
  }
  auto it = scripts.find(req.path);
  if (it == scripts.end()) {
    return std::nullopt;
  }
  ScriptedReply reply = std::move(it->second.front());
  it->second.pop_front();
  if (it->second.empty()) {
    scripts.erase(it);
  }
  return reply;
}

void StandInService::Impl::handle(const httplib::Request& req, httplib::Response& res) {
  if (auto scripted = record(req)) {
    answerScripted(std::move(*scripted), res);
    return;
  }
  JsonReply reply = realReply(req);
  res.status = reply.Status;
  setBody(res, reply.Body.dump(), kJsonType);
}

JsonReply StandInService::Impl::realReply(const httplib::Request& req) {
  auto op = kOperations.find(req.path);
  if (op == kOperations.end()) {
    return {404, {{"error", "not found"}}};
  }
  if (req.method != "POST") {
    return {405, {{"error", "method not allowed"}}};
  }
  std::lock_guard lock(mu);
  if (powBits > 0 && (req.get_header_value_count(kPowHeader) != 1 ||
                      !challenges.Redeem(req.get_header_value(kPowHeader), powBits))) {
    return {428,
            {{"error", "proof of work required"},
             {"pow", {{"bits", powBits}, {"challenge", challenges.Issue()}}}}};
  }
  json body = json::parse(req.body, nullptr, false);
  switch (op->second) {
  case Operation::Create:
    return store.Create(body);
  case Operation::Read:
    return store.Read(body);
  case Operation::Status:
    return store.Status(body, false);
  case Operation::Burn:
    return store.Status(body, true);
  }
  return {500, {{"error", "unknown operation"}}};
}

void StandInService::Impl::answerScripted(ScriptedReply reply, httplib::Response& res) {
  if (reply.NeverAnswer) {
    waitForStop(std::nullopt);
    res.status = kHeldReplyStatus;
    return;
  }
  if (reply.Delay.count() > 0) {
    waitForStop(reply.Delay);
  }
  res.status = reply.Status;
  for (const auto& [name, value] : reply.Headers) {
    res.set_header(name, value);
  }
  if (reply.Gzip) {
    reply.Body = Gzip(reply.Body);
    res.set_header("Content-Encoding", "gzip");
  }
  setBody(res, std::move(reply.Body), reply.ContentType);
}

void StandInService::Impl::waitForStop(std::optional<std::chrono::milliseconds> limit) {
  std::unique_lock lock(stopMu);
  if (limit) {
    stopCv.wait_for(lock, *limit, [this] { return stopping; });
  } else {
    stopCv.wait(lock, [this] { return stopping; });
  }
}

StandInService::StandInService(StandInOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.powBits = options.PowBits;
  impl.recordRequests = options.Record;
  impl.store = SecretStore({.AnyTtl = options.AnyTtl, .AnyViews = options.AnyViews},
                           options.Clock ? options.Clock : SecretStore::Clock::now);
  if (options.Tls) {
    CertificateOptions certificate = options.Certificate;
    certificate.Rsa = certificate.Rsa || options.LegacyTlsOnly;
    impl.certificate = std::make_unique<TestCertificate>(certificate);
    auto tls =
        std::make_unique<httplib::SSLServer>(impl.certificate->cert(), impl.certificate->key());
    if (options.LegacyTlsOnly && !onlyLegacyTls(tls->ssl_context())) {
      throw std::runtime_error("stand-in service: cannot limit TLS to version 1.1");
    }
    impl.server = std::move(tls);
  } else {
    impl.server = std::make_unique<httplib::Server>();
  }
  httplib::Server& server = *impl.server;
  if (!server.is_valid()) {
    throw std::runtime_error("stand-in service: cannot set up the server");
  }
  // Set on the listening socket, which Linux hands on to every accepted one: a reply written
  // behind TLS 1.3's session tickets would otherwise wait for a delayed acknowledgement.
  server.set_tcp_nodelay(true);
  server.set_keep_alive_timeout(kIdleSeconds);
  server.set_read_timeout(kIdleSeconds);
  server.set_write_timeout(kIdleSeconds);
  // Both hooks run before the body is read; httplib's own limit is the last line of defence.
  server.set_payload_max_length(kMaxRequestBody);
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    auto refusal = refusalBeforeBody(req);
    if (!refusal) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    refuse(std::move(*refusal), res);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
    auto refusal = refusalBeforeBody(req);
    if (!refusal) {
      return 100;
    }
    refuse(std::move(*refusal), res);
    return res.status;
  });
  server.new_task_queue = [] { return new WorkerPool(kMaxWorkers); };
  if (options.Log) {
    server.set_logger([log = options.Log, logMu = std::make_shared<std::mutex>()](
                          const httplib::Request& req, const httplib::Response& res) {
      std::string line = req.method + " " + printable(req.path) + " " + std::to_string(res.status) +
                         " (" + std::to_string(req.body.size()) + " bytes)";
      std::lock_guard lock(*logMu);
      log(line);
    });
  }
  auto handler = [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.handle(req, res);
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  // httplib's default adds SO_REUSEPORT, which lets a second listener share a port that is
  // taken and split the requests between the two: a secret stored in one is missing from the
  // other. Address reuse alone still allows a restart on the port of a service just stopped.
  socket_t listener = INVALID_SOCKET;
  server.set_socket_options([&listener](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listener = sock;
  });
  int port = options.Port;
  errno = 0;
  if (port == 0) {
    port = server.bind_to_any_port(kHost);
  } else if (!server.bind_to_port(kHost, port)) {
    port = -1;
  }
  const int bindError = errno;
  if (port <= 0) {
    throw std::runtime_error("cannot listen on " + std::string(kHost) + ":" +
                             std::to_string(options.Port) +
                             (bindError != 0 ? ": " + std::string(std::strerror(bindError)) : ""));
  }
  // httplib listens with a backlog of 5, so a burst of clients finds the queue full and waits
  // for the retransmission of its SYN, a second or more; a second listen() only resizes it.
  if (::listen(listener, kListenBacklog) != 0) {
    throw std::runtime_error("cannot listen on " + std::string(kHost) + ":" + std::to_string(port) +
                             ": " + std::strerror(errno));
  }
  impl.origin =
      std::string(options.Tls ? "https" : "http") + "://" + kHost + ":" + std::to_string(port);
  impl.thread = std::thread([&impl] {
    // httplib writes with plain send(), so a client that hangs up mid-reply raises SIGPIPE in
    // the writing worker. Blocked here (the workers inherit this thread's mask), it just makes
    // the write fail, and the process's disposition, which child processes inherit, stays as is.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    impl.server->listen_after_bind();
    impl.listenEnded = true;
  });
  // stop() does nothing before the accept loop runs, so the destructor must not come first.
  while (!server.is_running() && !impl.listenEnded) {
    std::this_thread::yield();
  }
}

StandInService::~StandInService() {
  {
    std::lock_guard lock(impl_->stopMu);
    impl_->stopping = true;
  }
  impl_->stopCv.notify_all();
  impl_->server->stop();
  impl_->thread.join();
}

const std::string& StandInService::origin() const {
  return impl_->origin;
}

const std::string& StandInService::certFile() const {
  return impl_->certificate ? impl_->certificate->certFile() : impl_->noCertFile;
}

void StandInService::Script(std::string path, ScriptedReply reply, int times) {
  if (times <= 0) {
    return;
  }
  std::lock_guard lock(impl_->mu);
  auto& queue = impl_->scripts[std::move(path)];
  for (int i = 0; i < times; ++i) {
    queue.push_back(reply);
  }
}

std::vector<RecordedRequest> StandInService::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

std::size_t StandInService::StoredSecrets() const {
  std::lock_guard lock(impl_->mu);
  return impl_->store.Count();
}

void StandInService::AdvanceClock(std::chrono::seconds by) {
  std::lock_guard lock(impl_->mu);
  impl_->store.AdvanceClock(by);
}

} // namespace lumivane::test
