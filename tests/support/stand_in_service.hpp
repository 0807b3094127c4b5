#pragma once

#include "formats/bytes.hpp"
#include "support/test_certificate.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivane::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The largest request body the service takes: the client never sends more than about 200 KiB.
inline constexpr std::size_t kMaxRequestBody = std::size_t{1} << 20;
// Connections the kernel queues for the service before it accepts them.
inline constexpr int kListenBacklog = 128;

// One request as the service received it.
struct RecordedRequest {
  std::string Method;
  std::string Path;   // percent-decoded, without the query
  HeaderList Headers; // names as the client wrote them, sorted by name without regard to case
                      // (headers of one name in no particular order)
  Bytes Body;         // the raw body bytes

  // A value of the named header (any letter case), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
  // How often the named header (any letter case) was sent.
  std::size_t HeaderCount(std::string_view name) const;
};

// A reply that takes the place of the real semantics for one request.
struct ScriptedReply {
  int Status = 200;
  Bytes Body{};                                 // sent byte for byte (or gzip-compressed, see Gzip)
  HeaderList Headers{};                         // extra headers, sent as given
  std::string ContentType = "application/json"; // for a non-empty Body; empty: no Content-Type
  bool Gzip = false;                            // Body compressed, "Content-Encoding: gzip" added
  std::chrono::milliseconds Delay{0};           // the answer waits that long (less on stop)
  bool NeverAnswer = false; // held until the service stops, then answered 503 without body

  // A reply with that 3xx status and "Location" (relative or absolute) and no body.
  static ScriptedReply Redirect(int status, std::string location);
};

struct StandInOptions {
  bool Tls = false;  // HTTPS with a certificate made at start (see certFile)
  int PowBits = 0;   // above 0: every API request must carry a proof of work of that many bits
  uint16_t Port = 0; // 0: a free ephemeral port
  CertificateOptions Certificate{}; // with Tls: what the service's certificate is made for
  // With Tls: speaks only TLS 1.0 and 1.1 with RSA key exchange, as an outdated server does
  // (the certificate then has an RSA key).
  bool LegacyTlsOnly = false;
  // Like a real service, a create is refused (400) unless its lifetime is 5m to 168h and its
  // view count 1, 3 or 5; these lift either limit for a test that sends other values.
  bool AnyTtl = false;
  bool AnyViews = false;
  // The service's clock; the system's when empty. AdvanceClock moves it forward either way.
  std::function<std::chrono::system_clock::time_point()> Clock{};
  // Keep every request for Requests(); a long-running service turns this off.
  bool Record = true;
  // Called with one line per answered request: method, path, status and body size, never a
  // body or a header. From the service's threads, one call at a time.
  std::function<void(const std::string& line)> Log{};
};

// An in-process one-time-secret service on 127.0.0.1, served from a background thread.
// Real semantics (SecretStore) on POST /api/v1/secrets, /api/v1/secrets/read, /api/v1/status
// and /api/v1/status/burn; any other path answers 404, a method other than POST on those 405,
// a body over kMaxRequestBody 413 and a chunked one 411 (both before the body is read).
// With PowBits a request without a valid "X-LumiVane-PoW" header (the answer to a challenge
// issued here, each usable once) gets 428 {"error":"proof of work required","pow":{"bits":N,
// "challenge":"..."}}. Scripted replies override all of that per path, and every request is
// recorded (unless Record is off). The constructor throws std::runtime_error when the service
// cannot start ("cannot listen on 127.0.0.1:PORT: REASON" when the port is taken); the
// destructor stops it, cutting short any delayed or held reply, and joins its threads.
// All methods are thread-safe.
class StandInService {
public:
  explicit StandInService(StandInOptions options = {});
  ~StandInService();
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  const std::string& origin() const;
  // The PEM file with the service's certificate, for SSL_CERT_FILE; empty without TLS.
  const std::string& certFile() const;

  // The next `times` requests to path (exact match, any method), after the replies already
  // queued for that path, get reply; later ones get the real semantics again.
  void Script(std::string path, ScriptedReply reply, int times = 1);
  // Every request received so far, in the order of arrival.
  std::vector<RecordedRequest> Requests() const;
  // How many secrets the service holds.
  std::size_t StoredSecrets() const;
  // Moves the service's clock (lifetimes, expiry and opening times) forward.
  void AdvanceClock(std::chrono::seconds by);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace lumivane::test
