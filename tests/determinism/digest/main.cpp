// replay_digest FILE: replays a run record and prints its digest (see
// run_digest.hpp) on standard output. Only the C library's stdio is used, so
// that it runs as it is on a native build, on another processor under
// emulation and as a WebAssembly program under a WASI runtime.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "determinism/digest/run_digest.hpp"

namespace {

// Writes through one large buffer: a WASI runtime makes one call per write.
class StdoutSink : public tolvane::determinism::DigestSink {
public:
    ~StdoutSink() override { flush(); }
    void write(const std::string& text) override {
        buffer_ += text;
        if (buffer_.size() >= 1 << 20) flush();
    }
    bool flush() {
        const bool written = std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
        buffer_.clear();
        ok_ = ok_ && written && std::fflush(stdout) == 0;
        return ok_;
    }

private:
    std::string buffer_;
    bool ok_ = true;
};

bool read_file(const char* path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    // On the heap: a WebAssembly program's whole stack may be smaller than a chunk.
    std::vector<std::uint8_t> chunk(1 << 16);
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: replay_digest FILE\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (!read_file(argv[1], bytes)) {
        std::fprintf(stderr, "replay_digest: cannot read %s\n", argv[1]);
        return 1;
    }
    StdoutSink sink;
    const tolvane::Status status = tolvane::determinism::write_run_digest(bytes, sink);
    if (!status) {
        std::fprintf(stderr, "replay_digest: %s: %s\n", argv[1], status.error().c_str());
        return 1;
    }
    return sink.flush() ? 0 : 1;
}
