/*
 * Unpacks arbitrary bytes and checks the result by its shape. Without a file, the text must be a
 * tail of the input; with one, the record must have a name, and data that decodes must survive
 * being packed and unpacked again.
 */
#include "envelope/content.hpp"
#include "formats/base64.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>

using namespace lumivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const BytesView plaintext(reinterpret_cast<const char*>(data), size);
  const Unpacked unpacked = Unpack(plaintext);
  fuzz::Require(!unpacked.kind.empty(), "a kind");
  if (!unpacked.file) {
    fuzz::Require(unpacked.text.size() <= plaintext.size(), "text within the plaintext");
    fuzz::Require(plaintext.ends_with(unpacked.text), "text is the plaintext's tail");
    return 0;
  }
  fuzz::Require(unpacked.kind == kFileKind && !unpacked.file->Name.empty(), "file record");
  const auto bytes = unpacked.file->Bytes();
  // A record can be read although its data does not decode. That is an accepted outcome, as long
  // as the error fits on one line.
  if (!bytes) {
    fuzz::Require(fuzz::OneLine(bytes.error().message()), "error on one line");
    return 0;
  }
  // Packing the decoded file again must give a record that reads back the same.
  const Unpacked again = Unpack(PackFile(unpacked.file->Name, unpacked.file->Type, *bytes));
  fuzz::Require(again.file.has_value(), "repacked file reads back");
  const auto bytesAgain = again.file->Bytes();
  fuzz::Require(bytesAgain && *bytesAgain == *bytes, "repacked data");
  return 0;
}
