/*
 * Pairs each viewer file held in the executable with its path and content type, and hands out the
 * table as a span; the file contents are not copied, since the entries point at the embedded
 * arrays.
 */
#include "webview/viewer_files.hpp"

#include <array>

#include <viewer_embedded_files.hpp>

namespace tolvane::webview {
namespace {

std::span<const std::uint8_t> bytes(const unsigned char* data, std::size_t size) { return {data, size}; }

}  // namespace

std::span<const EmbeddedFile> viewer_files() {
    // Static because the returned span merely points at the array, and a plain local would be gone
    // before the caller read it. The first call builds it. Raise the count together with a new
    // entry: too many entries do not compile, too few leave empty ones at the end.
    static const std::array<EmbeddedFile, 9> files{{
        {"/watch", "text/html; charset=utf-8", bytes(tolvane_asset_viewer_index_html, tolvane_asset_viewer_index_html_size)},
        {"/static/viewer.js", "text/javascript; charset=utf-8",
         bytes(tolvane_asset_viewer_viewer_js, tolvane_asset_viewer_viewer_js_size)},
        {"/static/module.js", "text/javascript; charset=utf-8",
         bytes(tolvane_asset_viewer_module_js, tolvane_asset_viewer_module_js_size)},
        {"/static/painter.js", "text/javascript; charset=utf-8",
         bytes(tolvane_asset_viewer_painter_js, tolvane_asset_viewer_painter_js_size)},
        {"/static/viewer.css", "text/css; charset=utf-8",
         bytes(tolvane_asset_viewer_viewer_css, tolvane_asset_viewer_viewer_css_size)},
        {"/static/tolvane.wasm", "application/wasm",
         bytes(tolvane_asset_viewer_tolvane_wasm, tolvane_asset_viewer_tolvane_wasm_size)},
        {"/static/tiles.png", "image/png", bytes(tolvane_asset_viewer_tiles_png, tolvane_asset_viewer_tiles_png_size)},
        {"/static/regular.ttf", "font/ttf", bytes(tolvane_asset_viewer_regular_ttf, tolvane_asset_viewer_regular_ttf_size)},
        {"/static/bold.ttf", "font/ttf", bytes(tolvane_asset_viewer_bold_ttf, tolvane_asset_viewer_bold_ttf_size)},
    }};
    return files;
}

}  // namespace tolvane::webview
