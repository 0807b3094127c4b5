/*
 * Compresses a whole buffer into one gzip stream with a single deflate call, while a scope object
 * owns the zlib state and releases it even when that call fails and throws.
 */
#include "support/gzip.hpp"

#include <stdexcept>
#include <zlib.h>

namespace lumivane::test {
namespace {

constexpr int kGzipWindowBits = 15 + 16; // 15: the largest window; +16: gzip header and trailer
constexpr int kMemLevel = 8;

class Deflater {
public:
  Deflater() {
    if (deflateInit2(&strm_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("gzip: deflateInit2 failed");
    }
  }
  ~Deflater() { deflateEnd(&strm_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  z_stream* get() { return &strm_; }

private:
  z_stream strm_{};
};

} // namespace

Bytes Gzip(BytesView data) {
  Deflater deflater;
  z_stream* strm = deflater.get();
  // The bound depends on the stream's settings, so it is taken after deflateInit2; the surplus is
  // cut off below by total_out.
  Bytes out(deflateBound(strm, static_cast<uLong>(data.size())), '\0');
  // zlib declares next_in without const by default, but deflate only reads through it.
  strm->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  strm->avail_in = static_cast<uInt>(data.size());
  strm->next_out = reinterpret_cast<Bytef*>(out.data());
  strm->avail_out = static_cast<uInt>(out.size());
  // deflateBound guarantees room for the whole stream in one call.
  if (deflate(strm, Z_FINISH) != Z_STREAM_END) {
    throw std::runtime_error("gzip: deflate failed");
  }
  out.resize(strm->total_out);
  return out;
}

} // namespace lumivane::test
