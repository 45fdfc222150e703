#pragma once
// A file the server's HTTP side serves as it is, at exactly its path (and the
// "/watch" page also at /watch/{id}). The bytes are borrowed: whoever fills
// ServerConfig::static_files keeps them alive for the server's life (files
// built into the program are).
#include <cstdint>
#include <span>
#include <string>

namespace tolvane::leaderboard {

struct StaticFile {
    std::string path;          // "/static/viewer.js"
    std::string content_type;  // "text/javascript; charset=utf-8"
    std::span<const std::uint8_t> bytes;
};

}  // namespace tolvane::leaderboard
