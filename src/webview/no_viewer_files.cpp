// A build without the browser viewer (TOLVANE_BUILD_VIEWER=OFF) serves no
// viewer files; the web table's Watch links then lead to the records.
#include "webview/viewer_files.hpp"

namespace tolvane::webview {

std::span<const EmbeddedFile> viewer_files() { return {}; }

}  // namespace tolvane::webview
