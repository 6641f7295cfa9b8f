#pragma once

#include "designkit/Controls/Binding.h"

#include <functional>

class QWidget;

namespace quarn::kit {

// Presents `content` as a window-modal sheet on the window of `host` while
// `isPresented` is true; `onDismiss` runs after the sheet has gone. The sheet
// closes when the caller clears the flag, or on the platform's own dismissal
// (Escape, the window's close), which clears the flag.
void presentAsSheet(QWidget* host, Binding<bool>& isPresented, QWidget* content, std::function<void()> onDismiss);

} // namespace quarn::kit
