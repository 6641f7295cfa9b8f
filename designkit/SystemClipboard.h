#pragma once

namespace quarn::kit {

// Makes the application's QClipboard the core's clipboard (Utils::copyToClipboard).
// Call on the main thread once the QGuiApplication exists; a copy from another
// thread reaches the clipboard on the main thread.
void installSystemClipboard();

} // namespace quarn::kit
