#pragma once
// Messages that end in a library's words (libcurl's, OpenSSL's), which change between releases:
// the start that is ours is compared exactly, the library's part only for the words that name
// the failure.
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <string_view>

namespace lumivane::test {

// Passes when `text` is `ours`, then the library's text holding each of `words` in this order,
// then `oursAtEnd` (our line ending, say) and nothing after it.
inline ::testing::AssertionResult
OursThenLibraryWords(std::string_view text, std::string_view ours,
                     std::initializer_list<std::string_view> words,
                     std::string_view oursAtEnd = {}) {
  if (text.size() < ours.size() + oursAtEnd.size() || !text.starts_with(ours) ||
      !text.ends_with(oursAtEnd)) {
    return ::testing::AssertionFailure()
           << "\"" << text << "\" is not \"" << ours << "...\" ending in \"" << oursAtEnd << "\"";
  }
  const std::string_view library =
      text.substr(ours.size(), text.size() - ours.size() - oursAtEnd.size());
  std::size_t at = 0;
  for (std::string_view word : words) {
    at = library.find(word, at);
    if (at == std::string_view::npos) {
      return ::testing::AssertionFailure()
             << "\"" << text << "\": the library's part lacks \"" << word << "\" (in order)";
    }
    at += word.size();
  }
  return ::testing::AssertionSuccess();
}

} // namespace lumivane::test
