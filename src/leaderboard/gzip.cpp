/*
 * Compresses a whole buffer with a single zlib call, and returns nothing when zlib cannot start or
 * does not reach the end of the stream.
 */
#include "leaderboard/gzip.hpp"

#include <zlib.h>

namespace tolvane::leaderboard {

std::optional<std::string> gzip_compress(std::string_view bytes) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper instead of zlib's.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // deflateBound comes after deflateInit2 because the bound depends on the stream's settings.
    // Room for the worst case lets one Z_FINISH call complete.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const std::size_t written = out.size() - stream.avail_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    out.resize(written);
    return out;
}

}  // namespace tolvane::leaderboard
