#pragma once

#include "formats/secret_string.hpp"

#include <termios.h>

namespace lumivane::cli {

// What ends a typed input.
enum class TypedEnd {
  Line,       // Enter (the line feed is kept), or end-of-file
  EndOfInput, // end-of-file on an empty line; a line feed is part of the text
};

// The line editing a terminal does for a program that reads whole lines, done by the program
// instead, so that no line is cut at the terminal's own line limit (4096 bytes on Linux): the
// erase, kill, word-erase and literal-next characters of the terminal's settings, and its
// end-of-file character, which ends the input on an empty line and otherwise hands over what
// was typed so far (no erasing across it). A character set to _POSIX_VDISABLE does nothing.
class LineEditor {
public:
  LineEditor(const termios& settings, TypedEnd end) : settings_(settings), end_(end) {}

  // Takes one typed byte into `text`; true when the input is complete. The caller keeps room
  // in `text` for the byte.
  bool Take(char byte, SecretString& text);

private:
  bool is(char byte, int which) const;
  // Where the last character of `text` after lineStart_ begins (text holds one).
  std::size_t lastCharacter(const SecretString& text) const;
  void eraseCharacter(SecretString& text) const;
  void eraseWord(SecretString& text) const;

  termios settings_;
  TypedEnd end_;
  std::size_t lineStart_ = 0; // the bytes before it were handed over and cannot be erased
  bool literal_ = false;      // the next byte is taken as it is
};

} // namespace lumivane::cli
