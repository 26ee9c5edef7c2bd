/*
 * Compresses a whole buffer to gzip in a single deflate call at the highest compression level.
 */
#include "tools/scriptc/Gzip.h"

#include <zlib.h>

#include "base/zymExceptions.h"
#include "base/zymFormat.h"

namespace zym {

std::vector<uint8_t> GzipCompress(std::string_view data) {
  // Adding 16 to the window bits makes zlib write the gzip wrapper instead of its own.
  constexpr int kGzipWindow = 15 + 16;  // the largest window, gzip wrapper
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EzymError("gzip: cannot start the compressor");
  // deflateBound sizes the output for the worst case, so one Z_FINISH call can finish the stream.
  // Any result other than Z_STREAM_END is treated as a failure.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw EzymError(Format("gzip: compression failed (%d)", rc));
  return out;
}

}  // namespace zym
