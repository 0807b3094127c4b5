/*
 * Parses command-line flags into variables registered by the caller, and prints the usage listing.
 * Each defining method sets its target to the default at once and files an Option under the flag's
 * name; Parse later looks names up and writes through the stored pointers, so flags must be
 * defined first and their targets must still exist. A mistake ends parsing with a message and the
 * listing, while targets already set by earlier flags keep their new values.
 */
#include "cli/flags.hpp"

#include "cli/duration.hpp"
#include "cli/integer.hpp"
#include "formats/error.hpp"
#include "formats/quote.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>

namespace lumivane::cli {

namespace {

constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "true", "True", "TRUE"};
constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "false", "False", "FALSE"};

// Accepts just the spellings listed, so "yes" or "tRUE" gives nullopt, which Parse reports as a
// parse error.
std::optional<bool> parseBool(std::string_view text) {
  for (const auto word : kTrue) {
    if (text == word) {
      return true;
    }
  }
  for (const auto word : kFalse) {
    if (text == word) {
      return false;
    }
  }
  return std::nullopt;
}

// Keeps a parsed value; the error is the reason that the message names.
template <class T> Status assign(Result<T> parsed, T& target) {
  if (!parsed) {
    return std::unexpected(parsed.error());
  }
  target = *parsed;
  return {};
}

// The type word shown after a flag's name in the listing, chosen by the target's pointer type. It
// is empty for a bool, which needs no value, and Listing then leaves it out.
struct KindName {
  std::string_view operator()(std::string*) const { return "string"; }
  std::string_view operator()(std::int64_t*) const { return "int"; }
  std::string_view operator()(std::chrono::nanoseconds*) const { return "duration"; }
  std::string_view operator()(bool*) const { return {}; }
};

// The printed zero value of each kind: a default equal to it gets no "(default ...)" clause.
struct ZeroText {
  std::string_view operator()(std::string*) const { return {}; }
  std::string_view operator()(std::int64_t*) const { return "0"; }
  std::string_view operator()(std::chrono::nanoseconds*) const { return "0s"; }
  std::string_view operator()(bool*) const { return "false"; }
};

} // namespace

void FlagSet::String(std::string name, std::string* target, std::string help) {
  target->clear();
  define(std::move(name), target, std::move(help), {});
}

void FlagSet::Int(std::string name, std::int64_t* target, std::int64_t fallback, std::string help) {
  *target = fallback;
  define(std::move(name), target, std::move(help), std::to_string(fallback));
}

void FlagSet::Duration(std::string name, std::chrono::nanoseconds* target,
                       std::chrono::nanoseconds fallback, std::string help) {
  *target = fallback;
  define(std::move(name), target, std::move(help), FormatDuration(fallback));
}

void FlagSet::Bool(std::string name, bool* target, std::string help) {
  *target = false;
  define(std::move(name), target, std::move(help), "false");
}

void FlagSet::define(std::string name, Target target, std::string help, std::string defaultText) {
  // Defining a name again replaces the earlier option, and Parse then no longer writes to the
  // earlier target.
  options_.insert_or_assign(std::move(name),
                            Option{target, std::move(help), std::move(defaultText)});
}

std::unexpected<ParseStop> FlagSet::fail(std::string message) const {
  return std::unexpected(ParseStop{ParseStop::Kind::Error, std::move(message) + "\n" + Listing()});
}

std::expected<Arguments, ParseStop> FlagSet::Parse(ArgumentsView args) const {
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    // The first argument that is not a flag ends the flags, even if more follow it. A lone "-" and
    // an empty argument count as such.
    if (arg.size() < 2 || arg[0] != '-') {
      break;
    }
    // One dash or two make no difference: "-file" and "--file" name the same flag.
    const std::size_t dashes = arg[1] == '-' ? 2 : 1;
    // The "--" itself is dropped, and what follows is returned untouched, even when it starts with
    // a dash.
    if (arg == "--") {
      ++next;
      break;
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail("bad flag syntax: " + arg);
    }
    ++next;

    std::optional<std::string_view> value;
    // Splits at the first "=" only: "--server=a=b" gives the value "a=b". "--file=" gives an empty
    // value, which is not the same as none, so the next argument is not taken.
    if (const auto equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }

    const auto found = options_.find(name);
    // Help is recognised only when the name is not defined, so a flag set may define its own "h"
    // or "help".
    if (found == options_.end()) {
      if (name == "help" || name == "h") {
        return std::unexpected(ParseStop{ParseStop::Kind::Help, Listing()});
      }
      return fail("flag provided but not defined: -" + std::string(name));
    }
    const Option& option = found->second;

    // A bool takes a value only after "=". In "--burn false", with burn a bool, the flag becomes
    // true and "false" ends the flags as an ordinary argument.
    if (bool* const* flag = std::get_if<bool*>(&option.target)) {
      if (!value) {
        **flag = true;
        continue;
      }
      const auto truth = parseBool(*value);
      if (!truth) {
        return fail("invalid boolean value " + Quote(*value) + " for -" + std::string(name) +
                    ": parse error");
      }
      **flag = *truth;
      continue;
    }

    // Whatever the next argument looks like, it is the value.
    if (!value && next < args.size()) {
      value = args[next];
      ++next;
    }
    if (!value) {
      return fail("flag needs an argument: -" + std::string(name));
    }
    // Stays a success for a string target, which accepts any text; the number and duration parsers
    // can replace it with their error.
    Status stored;
    if (std::string* const* text = std::get_if<std::string*>(&option.target)) {
      **text = *value;
    } else if (std::int64_t* const* number = std::get_if<std::int64_t*>(&option.target)) {
      stored = assign(ParseInt(*value), **number);
    } else if (auto* const* duration = std::get_if<std::chrono::nanoseconds*>(&option.target)) {
      stored = assign(ParseDuration(*value), **duration);
    }
    if (!stored) {
      return fail("invalid value " + Quote(*value) + " for flag -" + std::string(name) + ": " +
                  stored.error().message());
    }
  }
  // next stands at the first argument not used up, so this is empty when flags and their values
  // took everything.
  return Arguments(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
}

std::string FlagSet::Listing() const {
  std::string out = "Usage of " + command_ + ":\n";
  for (const auto& [name, option] : options_) {
    out += "  -" + name;
    if (const std::string_view kind = std::visit(KindName{}, option.target); !kind.empty()) {
      out += " ";
      out += kind;
    }
    out += "\n    \t" + option.help;
    // Compared as text, so the defaults must be printed the way ZeroText spells them: an int
    // default of 0 shows no clause, while a duration of 24 hours shows "(default 24h0m0s)".
    if (option.defaultText != std::visit(ZeroText{}, option.target)) {
      out += " (default " + option.defaultText + ")";
    }
    out += "\n";
  }
  return out;
}

} // namespace lumivane::cli
