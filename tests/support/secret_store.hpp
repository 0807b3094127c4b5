#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace lumivane::test {

// A service's answer: HTTP status and JSON body.
struct JsonReply {
  int Status = 200;
  nlohmann::json Body;
};

// What a create may ask for. A real service takes lifetimes of 5m to 168h and 1, 3 or 5 views;
// a test that sends other values lifts the limit.
struct SecretLimits {
  bool AnyTtl = false;   // any lifetime of at least one second
  bool AnyViews = false; // any positive view count
};

// What the stand-in service keeps: sealed secrets by id, counted views, lifetimes on a clock
// that tests can move forward, and status lookups by status id. A secret is gone (404) once its
// views are used up, once it is burned and once its lifetime has passed; its status goes with it.
// Not thread-safe: the owner serialises calls. Requests are parsed JSON values of any type.
class SecretStore {
public:
  using Clock = std::chrono::system_clock;
  using ClockSource = std::function<Clock::time_point()>;

  explicit SecretStore(SecretLimits limits = {}, ClockSource clock = Clock::now);

  // {"ciphertext","id","iv","max_views","salt"?,"status_id"?,"ttl_seconds"} ->
  // 201 {"expires_at","max_views"}; 409 when the id or status id is taken; 400 when malformed
  // or outside the limits.
  JsonReply Create(const nlohmann::json& request);
  // {"id"} -> 200 {"ciphertext","iv","salt" (only when stored),"views_left"}, one view used.
  JsonReply Read(const nlohmann::json& request);
  // {"id": status id} -> 200 {"expires_at","first_opened_at","last_opened_at","max_views",
  // "state","views_left"}; with burn the secret is deleted and the state is "burned".
  JsonReply Status(const nlohmann::json& request, bool burn);

  void AdvanceClock(std::chrono::seconds by) { offset_ += by; }
  // How many secrets are held: expired ones stay until the next create drops them.
  std::size_t Count() const { return secrets_.size(); }

private:
  struct Secret {
    std::string Ciphertext;
    std::string Iv;
    std::optional<std::string> Salt;
    std::optional<std::string> StatusId;
    int64_t MaxViews = 0;
    int64_t ViewsLeft = 0;
    Clock::time_point ExpiresAt;
    std::optional<Clock::time_point> FirstOpenedAt;
    std::optional<Clock::time_point> LastOpenedAt;
  };

  Clock::time_point now() const;
  // The live secret under id, or end() (an expired one is dropped first).
  std::map<std::string, Secret>::iterator find(const std::string& id);
  void erase(std::map<std::string, Secret>::iterator it);
  // Drops every secret whose lifetime has passed, opened or not.
  void dropExpired();

  SecretLimits limits_;
  ClockSource clock_;
  std::map<std::string, Secret> secrets_;
  std::map<std::string, std::string> idByStatusId_;
  std::set<std::pair<Clock::time_point, std::string>> byExpiry_; // every secret, soonest first
  Clock::duration offset_{};
};

// RFC 3339 in UTC with whole seconds (the fraction dropped), e.g. "2026-12-22T10:00:00Z".
std::string FormatRfc3339(SecretStore::Clock::time_point t);

} // namespace lumivane::test
