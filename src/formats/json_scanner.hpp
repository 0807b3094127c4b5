#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivane {

// A forward reader over JSON text (RFC 8259, as strict as nlohmann's parser) that checks
// values without building them and decodes a string only into a buffer the caller names, so a
// secret in the text is never copied anywhere else. Each reading function moves past what it
// read and returns false, leaving the position undefined, when the text there is not valid.
class JsonScanner {
public:
  explicit JsonScanner(std::string_view text) : text_(text) {}

  // Moves past JSON white space (space, tab, line feed, carriage return).
  void SkipSpace();
  // The byte at the position, or '\0' at the end.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool AtEnd() const { return pos_ == text_.size(); }
  // Moves past `c` when it is at the position.
  bool Consume(char c);

  // A string at the position, decoded and appended to `out` when it is not null. `out` is
  // reserved once for the whole string first, so that it never grows: a wiping buffer then
  // leaves no copy behind.
  bool String(std::string* out);
  // Any one value at the position, nested values included, without recursion.
  bool SkipValue();

private:
  bool scalar();
  bool literal(std::string_view word);
  bool number();
  bool digits();
  bool escape(std::string* out);
  bool hexUnit(char32_t& unit);
  // After "{" or ",": a key and its ":".
  bool memberKey();

  std::string_view text_;
  std::size_t pos_ = 0;
};

} // namespace lumivane
