#include "fuzz_check.hpp"
#include "service/replies.hpp"

#include <cstddef>
#include <cstdint>

using namespace lumivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  CreateReply record;
  const Status read = ReadCreateReply(body, record);
  // The reply body is never quoted back, so the message stays short whatever came in.
  fuzz::Require(read ||
                    (fuzz::OneLine(read.error().message()) && read.error().message().size() < 200),
                "a short one-line error");
  return 0;
}
