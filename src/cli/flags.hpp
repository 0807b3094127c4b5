#pragma once

#include "formats/secret_string.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lumivane::cli {

// Why parsing ended without running the command. The text, meant for standard error, is
// complete: the option listing, preceded by the message and a line feed for an error.
struct ParseStop {
  enum class Kind {
    Help,  // an "h" or "help" option: exit status 0
    Error, // a malformed command line: exit status 2
  };
  Kind kind;
  std::string text;
};

// Command-line arguments. A link among them carries its key, so each wipes itself.
using Arguments = std::vector<SecretString>;
using ArgumentsView = std::span<const SecretString>;

// A command's option values and the arguments left after the options.
template <class Flags> struct Parsed {
  Flags flags;
  Arguments operands;
};

template <class Flags> using ParseResult = std::expected<Parsed<Flags>, ParseStop>;

// One command's options. Each option writes its value to a variable that the caller owns and
// that must outlive Parse; defining it stores the default there.
class FlagSet {
public:
  explicit FlagSet(std::string command) : command_(std::move(command)) {}

  // Text options start empty.
  void String(std::string name, std::string* target, std::string help);
  void Int(std::string name, std::int64_t* target, std::int64_t fallback, std::string help);
  void Duration(std::string name, std::chrono::nanoseconds* target,
                std::chrono::nanoseconds fallback, std::string help);
  // Booleans start false.
  void Bool(std::string name, bool* target, std::string help);

  // Parses options up to the first operand, a lone "-" or "--" (consumed), storing each value
  // (the last one wins), and returns the arguments that remain.
  [[nodiscard]] std::expected<Arguments, ParseStop> Parse(ArgumentsView args) const;

  // "Usage of COMMAND:" and two lines per option in byte order of the names.
  std::string Listing() const;

private:
  using Target = std::variant<std::string*, std::int64_t*, std::chrono::nanoseconds*, bool*>;
  struct Option {
    Target target;
    std::string help;
    std::string defaultText; // printed form of the default
  };

  void define(std::string name, Target target, std::string help, std::string defaultText);
  std::unexpected<ParseStop> fail(std::string message) const;

  std::string command_;
  std::map<std::string, Option, std::less<>> options_;
};

} // namespace lumivane::cli
