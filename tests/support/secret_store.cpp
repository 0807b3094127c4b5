/*
 * Keeps secrets in memory and answers create, read, status and burn requests with an HTTP status
 * and a JSON body. Three containers move together: the secrets by id, an index from status id to
 * id, and a set ordered by expiry time. Create fills them and erase is the one place that takes
 * entries out. Lookups go through find, which drops an expired secret on the way, so it looks the
 * same to a caller as one that never existed. Time comes from the injected clock plus an offset
 * that tests can advance.
 */
#include "support/secret_store.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>
#include <utility>

namespace lumivane::test {
namespace {

using nlohmann::json;

// Far beyond any real lifetime, and small enough that expiry times cannot overflow.
constexpr int64_t kMaxTtlSeconds = int64_t{100} * 366 * 24 * 3600;
// Holds even when AnyViews is set; the short list of real counts applies only without it.
constexpr int64_t kMaxViews = int64_t{1} << 53;
// What a real service accepts: 5m to 168h, and one of the view counts its web page offers.
constexpr int64_t kMinRealTtlSeconds = 5 * 60;
// This is 604800 seconds, the bound quoted in Create's error text, so the two must change
// together.
constexpr int64_t kMaxRealTtlSeconds = 168 * 3600;
constexpr std::array<int64_t, 3> kRealViewCounts = {1, 3, 5};

constexpr std::string_view kUnopened = "unopened";
constexpr std::string_view kOpened = "opened";
constexpr std::string_view kBurned = "burned";

JsonReply failure(int status, std::string text) {
  return {status, {{"error", std::move(text)}}};
}

JsonReply invalid(std::string_view key) {
  return failure(400, "invalid " + std::string(key));
}

// A non-empty string under key, or nothing.
std::optional<std::string> text(const json& request, std::string_view key) {
  // Absent, of another type and empty all give the same result, so callers answer each with the
  // same 400.
  auto it = request.find(key);
  if (it == request.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

// An integer literal under key within [1, max], or nothing.
std::optional<int64_t> count(const json& request, std::string_view key, int64_t max) {
  auto it = request.find(key);
  if (it == request.end() || !it->is_number_integer()) {
    return std::nullopt;
  }
  // The parser stores non-negative literals as unsigned. Comparing before the cast matters: 2^63
  // would turn negative as int64_t, but here it is simply above max. A literal such as 1.0 is a
  // float and was already refused.
  if (it->is_number_unsigned()) {
    auto value = it->get<uint64_t>();
    return value >= 1 && value <= static_cast<uint64_t>(max)
               ? std::optional<int64_t>(static_cast<int64_t>(value))
               : std::nullopt;
  }
  auto value = it->get<int64_t>();
  return value >= 1 && value <= max ? std::optional<int64_t>(value) : std::nullopt;
}

// An unset time stays in the reply as an explicit null, so the key is present either way.
json timeOrNull(const std::optional<SecretStore::Clock::time_point>& t) {
  return t ? json(FormatRfc3339(*t)) : json(nullptr);
}

} // namespace

std::string FormatRfc3339(SecretStore::Clock::time_point t) {
  std::time_t seconds = SecretStore::Clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(buf, n);
}

SecretStore::SecretStore(SecretLimits limits, ClockSource clock)
    : limits_(limits), clock_(std::move(clock)) {}

// Kept exact: rounded down to whole seconds, a second boundary between a create and a later
// request would shorten the lifetime by up to a second.
SecretStore::Clock::time_point SecretStore::now() const {
  return clock_() + offset_;
}

// The expiry instant itself counts as expired: with a lifetime of 300 s from 10:00:00, a lookup at
// 10:04:59 succeeds and one at 10:05:00 returns end().
std::map<std::string, SecretStore::Secret>::iterator SecretStore::find(const std::string& id) {
  auto it = secrets_.find(id);
  if (it != secrets_.end() && now() >= it->second.ExpiresAt) {
    // id may refer to a string inside idByStatusId_ that this call frees, so it must not be used
    // afterwards.
    erase(it);
    return secrets_.end();
  }
  return it;
}

// The index entries go first because their keys are read from the secret, which the last line
// destroys. ExpiresAt must stay unchanged while a secret is stored, or its entry in byExpiry_
// would not be found here.
void SecretStore::erase(std::map<std::string, Secret>::iterator it) {
  if (it->second.StatusId) {
    idByStatusId_.erase(*it->second.StatusId);
  }
  byExpiry_.erase({it->second.ExpiresAt, it->first});
  secrets_.erase(it);
}

void SecretStore::dropExpired() {
  const Clock::time_point at = now();
  while (!byExpiry_.empty() && byExpiry_.begin()->first <= at) {
    // The lookup succeeds because Create adds to both containers and erase removes from both.
    // erase also takes out the front entry, which is what moves the loop on.
    erase(secrets_.find(byExpiry_.begin()->second));
  }
}

JsonReply SecretStore::Create(const json& request) {
  if (!request.is_object()) {
    return failure(400, "request body must be a JSON object");
  }
  // Only a create adds to what the service holds, so the secrets that nobody opened before
  // their lifetime passed go here.
  dropExpired();
  // Filled in step by step but stored only after the last check, so a refused create adds nothing.
  Secret secret;
  auto id = text(request, "id");
  if (!id) {
    return invalid("id");
  }
  auto ciphertext = text(request, "ciphertext");
  if (!ciphertext) {
    return invalid("ciphertext");
  }
  auto iv = text(request, "iv");
  if (!iv) {
    return invalid("iv");
  }
  auto maxViews = count(request, "max_views", kMaxViews);
  if (!maxViews) {
    return invalid("max_views");
  }
  auto ttl = count(request, "ttl_seconds", kMaxTtlSeconds);
  if (!ttl) {
    return invalid("ttl_seconds");
  }
  if (!limits_.AnyViews && std::find(kRealViewCounts.begin(), kRealViewCounts.end(), *maxViews) ==
                               kRealViewCounts.end()) {
    return failure(400, "max_views must be 1, 3 or 5");
  }
  if (!limits_.AnyTtl && (*ttl < kMinRealTtlSeconds || *ttl > kMaxRealTtlSeconds)) {
    return failure(400, "ttl_seconds must be between 300 and 604800");
  }
  // Both fields are optional: absent or null means not given, while an empty string or another
  // type is a 400.
  for (auto [key, field] :
       {std::pair{"salt", &secret.Salt}, std::pair{"status_id", &secret.StatusId}}) {
    auto it = request.find(key);
    if (it != request.end() && !it->is_null()) {
      *field = text(request, key);
      if (!*field) {
        return invalid(key);
      }
    }
  }
  if (find(*id) != secrets_.end()) {
    return failure(409, "id already exists");
  }
  // Going through find frees the status id of a secret that expired since the sweep above, instead
  // of reporting a conflict.
  if (secret.StatusId && idByStatusId_.contains(*secret.StatusId) &&
      find(idByStatusId_.at(*secret.StatusId)) != secrets_.end()) {
    return failure(409, "status_id already exists");
  }
  secret.Ciphertext = std::move(*ciphertext);
  secret.Iv = std::move(*iv);
  secret.MaxViews = *maxViews;
  secret.ViewsLeft = *maxViews;
  secret.ExpiresAt = now() + std::chrono::seconds(*ttl);
  JsonReply reply{201, {{"expires_at", FormatRfc3339(secret.ExpiresAt)}, {"max_views", *maxViews}}};
  if (secret.StatusId) {
    // Both indexes copy the id and read from secret, so they must be filled before the moves into
    // secrets_.
    idByStatusId_[*secret.StatusId] = *id;
  }
  byExpiry_.emplace(secret.ExpiresAt, *id);
  secrets_.emplace(std::move(*id), std::move(secret));
  return reply;
}

JsonReply SecretStore::Read(const json& request) {
  if (!request.is_object()) {
    return failure(400, "request body must be a JSON object");
  }
  auto id = text(request, "id");
  if (!id) {
    return invalid("id");
  }
  auto it = find(*id);
  if (it == secrets_.end()) {
    return failure(404, "secret not found");
  }
  Secret& secret = it->second;
  Clock::time_point at = now();
  if (!secret.FirstOpenedAt) {
    secret.FirstOpenedAt = at;
  }
  secret.LastOpenedAt = at;
  // A stored secret has at least one view left, since Create demands one and reaching zero erases
  // it. With max_views 3, the reads report 2, 1 and 0, and a fourth gets 404.
  secret.ViewsLeft -= 1;
  JsonReply reply{
      200,
      {{"ciphertext", secret.Ciphertext}, {"iv", secret.Iv}, {"views_left", secret.ViewsLeft}}};
  if (secret.Salt) {
    reply.Body["salt"] = *secret.Salt;
  }
  // secret refers into the map and dangles after this, so the reply, salt included, has to be
  // complete by now.
  if (secret.ViewsLeft == 0) {
    erase(it);
  }
  return reply;
}

// Neither uses up a view nor touches the opening times. The request's "id" is the status id, which
// is resolved to the secret's own id first.
JsonReply SecretStore::Status(const json& request, bool burn) {
  if (!request.is_object()) {
    return failure(400, "request body must be a JSON object");
  }
  auto statusId = text(request, "id");
  if (!statusId) {
    return invalid("id");
  }
  auto link = idByStatusId_.find(*statusId);
  auto it = link == idByStatusId_.end() ? secrets_.end() : find(link->second);
  if (it == secrets_.end()) {
    return failure(404, "secret not found");
  }
  const Secret& secret = it->second;
  // Opened is derived from the counter: 3 of 3 views left is unopened, 2 of 3 is opened. A burn
  // reports its own state and zero views, whatever was left.
  std::string_view state =
      burn ? kBurned : (secret.ViewsLeft == secret.MaxViews ? kUnopened : kOpened);
  JsonReply reply{200,
                  {{"expires_at", FormatRfc3339(secret.ExpiresAt)},
                   {"first_opened_at", timeOrNull(secret.FirstOpenedAt)},
                   {"last_opened_at", timeOrNull(secret.LastOpenedAt)},
                   {"max_views", secret.MaxViews},
                   {"state", state},
                   {"views_left", burn ? 0 : secret.ViewsLeft}}};
  if (burn) {
    erase(it);
  }
  return reply;
}

} // namespace lumivane::test
