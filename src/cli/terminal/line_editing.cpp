#include "cli/terminal/line_editing.hpp"

#include <unistd.h>

namespace lumivane::cli {

namespace {

bool isContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool isBlank(char byte) {
  return byte == ' ' || byte == '\t';
}

} // namespace

bool LineEditor::is(char byte, int which) const {
  const cc_t c = settings_.c_cc[which];
  return c != _POSIX_VDISABLE && static_cast<char>(c) == byte;
}

void LineEditor::eraseCharacter(SecretString& text) const {
  // With IUTF8 the terminal erases a whole character, as the person sees it.
  const bool wholeCharacters = (settings_.c_iflag & IUTF8) != 0;
  while (text.size() > lineStart_) {
    const char last = text.back();
    text.pop_back();
    if (!wholeCharacters || !isContinuationByte(last)) {
      return;
    }
  }
}

void LineEditor::eraseWord(SecretString& text) const {
  while (text.size() > lineStart_ && isBlank(text.back())) {
    text.pop_back();
  }
  while (text.size() > lineStart_ && !isBlank(text.back())) {
    text.pop_back();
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
