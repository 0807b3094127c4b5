#include "cli/terminal/line_editing.hpp"

#include <cctype>
#include <unistd.h>

namespace lumivane::cli {

namespace {

bool isContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// A letter, a digit or "_" by the terminal's own table, which takes the bytes from 0xC0 as
// Latin-1 letters (so the first byte of most UTF-8 characters), but for × and ÷.
bool isWordByte(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  if (c < 0x80) {
    return std::isalnum(c) != 0 || c == '_';
  }
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

} // namespace

std::size_t LineEditor::lastCharacter(const SecretString& text) const {
  // With IUTF8 the terminal erases a whole character, as the person sees it.
  const bool wholeCharacters = (settings_.c_iflag & IUTF8) != 0;
  std::size_t start = text.size() - 1;
  while (wholeCharacters && start > lineStart_ && isContinuationByte(text[start])) {
    --start;
  }
  return start;
}

bool LineEditor::is(char byte, int which) const {
  const cc_t c = settings_.c_cc[which];
  return c != _POSIX_VDISABLE && static_cast<char>(c) == byte;
}

void LineEditor::eraseCharacter(SecretString& text) const {
  if (text.size() > lineStart_) {
    text.resize(lastCharacter(text));
  }
}

void LineEditor::eraseWord(SecretString& text) const {
  // As Linux does it: what is no word character goes up to the word before it, and that word
  // up to the character before it that is none.
  bool inWord = false;
  while (text.size() > lineStart_) {
    const std::size_t start = lastCharacter(text);
    if (isWordByte(text[start])) {
      inWord = true;
    } else if (inWord) {
      return;
    }
    text.resize(start);
  }
}

bool LineEditor::Take(char byte, SecretString& text) {
  const bool extended = (settings_.c_lflag & IEXTEN) != 0;
  if (literal_) {
    literal_ = false;
    text.push_back(byte);
  } else if (extended && is(byte, VLNEXT)) {
    literal_ = true;
  } else if (is(byte, VEOF)) {
    if (text.size() == lineStart_) {
      return true;
    }
    lineStart_ = text.size();
  } else if (is(byte, VERASE)) {
    eraseCharacter(text);
  } else if (is(byte, VKILL)) {
    text.resize(lineStart_);
  } else if (extended && is(byte, VWERASE)) {
    eraseWord(text);
  } else if (byte == '\n' || is(byte, VEOL) || (extended && is(byte, VEOL2))) {
    text.push_back(byte);
    lineStart_ = text.size();
    return end_ == TypedEnd::Line;
  } else {
    text.push_back(byte);
  }
  return false;
}

} // namespace lumivane::cli
