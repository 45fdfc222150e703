#pragma once
// The browser viewer's files as the executable holds them: the page served
// for /watch and /watch/{id}, its scripts and style, tolvane.wasm, and the
// game's tile sheet and fonts, each at the path the page asks for it by.
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvane::webview {

struct EmbeddedFile {
    std::string_view path;
    std::string_view content_type;
    std::span<const std::uint8_t> bytes;
};

std::span<const EmbeddedFile> viewer_files();

}  // namespace tolvane::webview
