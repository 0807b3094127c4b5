#include "cli/reorder.hpp"
#include "support/secret_string_printer.hpp"

#include <gtest/gtest.h>

namespace lumivane::cli {
namespace {

using Args = Arguments;

TEST(Reorder, MovesOptionsWithTheirValuesBeforeOperands) {
  constexpr std::string_view kLink = "https://host/s#key";
  const std::string link(kLink);
  struct Case {
    Args args;
    Args reordered;
  };
  const Case cases[] = {
      {{}, {}},
      {{link, "-o", "out.txt"}, {"-o", "out.txt", link}},
      {{link, "--burn"}, {"--burn", link}},
      {{link, "-burn", "x"}, {"-burn", link, "x"}}, // "-burn" takes no value
      {{link, "-o=out.txt", "x"}, {"-o=out.txt", link, "x"}},
      {{link, "-o"}, {"-o", link}},               // a last "-o" stays alone
      {{link, "--", "-o"}, {"--", "-o", link}},   // "--" takes the next argument along
      {{"-", "-o", "out"}, {"-o", "out", "-"}},   // a lone dash is an operand: the link on stdin
      {{"-o", "-", "x"}, {"-o", "-", "x"}},       // unless it is an option's value
      {{"", "--burn", "b"}, {"--burn", "", "b"}}, // an empty argument is an operand
      {{"a", "-o", "-x", "b"}, {"-o", "-x", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(reorder(c.args), c.reordered);
  }
}

} // namespace
} // namespace lumivane::cli
