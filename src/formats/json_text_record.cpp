#include "formats/json_text_record.hpp"

#include "formats/json_read.hpp"
#include "formats/json_scanner.hpp"
#include "formats/secret_string.hpp"

#include <string>
#include <vector>

namespace lumivane {
namespace {

enum class Match { None, Folded, Exact };
enum class Kind { Text, Null, Other };

// The member that a field takes its value from, so far.
struct Candidate {
  Match match = Match::None;
  std::string key;
  Kind kind = Kind::Null;
  SecretString value;
};

Match matchOf(std::string_view key, std::string_view fieldKey) {
  if (key == fieldKey) {
    return Match::Exact;
  }
  return EqualFoldKey(key, fieldKey) ? Match::Folded : Match::None;
}

// JsonFields looks a field up in the parsed object, a map in key order that keeps the last of
// equal keys: an exact key wins, else the least folded one; a repeated key, its last value.
bool replaces(Match match, std::string_view key, const Candidate& held) {
  if (match == Match::Exact) {
    return true;
  }
  return held.match == Match::None || (held.match == Match::Folded && key <= held.key);
}

bool readMember(JsonScanner& scanner, std::span<const TextField> fields,
                std::vector<Candidate>& held) {
  std::string key;
  if (!scanner.String(&key)) {
    return false;
  }
  scanner.SkipSpace();
  if (!scanner.Consume(':')) {
    return false;
  }
  scanner.SkipSpace();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Match match = matchOf(key, fields[i].key);
    if (match == Match::None || !replaces(match, key, held[i])) {
      continue;
    }
    Candidate next{match, key, Kind::Other, {}};
    if (scanner.Peek() == '"') {
      next.kind = Kind::Text;
      if (!scanner.String(&next.value)) {
        return false;
      }
    } else if (scanner.Peek() == 'n') {
      next.kind = Kind::Null;
      if (!scanner.SkipValue()) {
        return false;
      }
    } else if (!scanner.SkipValue()) {
      return false;
    }
    held[i] = std::move(next);
    return true;
  }
  return scanner.SkipValue();
}

bool readObject(JsonScanner& scanner, std::span<const TextField> fields,
                std::vector<Candidate>& held) {
  scanner.Consume('{');
  scanner.SkipSpace();
  if (scanner.Consume('}')) {
    return true;
  }
  for (;;) {
    scanner.SkipSpace();
    if (!readMember(scanner, fields, held)) {
      return false;
    }
    scanner.SkipSpace();
    if (scanner.Consume('}')) {
      return true;
    }
    if (!scanner.Consume(',')) {
      return false;
    }
  }
}

} // namespace

bool ReadTextRecord(std::string_view text, std::span<const TextField> fields) {
  JsonScanner scanner(text);
  std::vector<Candidate> held(fields.size());
  scanner.SkipSpace();
  const char first = scanner.Peek();
  const bool valid = first == '{' ? readObject(scanner, fields, held) : scanner.SkipValue();
  scanner.SkipSpace();
  // Over null nothing is read; any other value is no record.
  if (!valid || !scanner.AtEnd() || (first != '{' && first != 'n')) {
    return false;
  }
  for (const Candidate& candidate : held) {
    if (candidate.match != Match::None && candidate.kind == Kind::Other) {
      return false;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    *fields[i].value = std::move(held[i].value);
  }
  return true;
}

} // namespace lumivane
