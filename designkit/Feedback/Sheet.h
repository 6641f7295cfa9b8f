#pragma once

#include "designkit/Controls/Binding.h"

#include <functional>

class QWidget;

namespace quarn::kit {

// Presents `content` as a window-modal sheet on the window of `host` while
// `isPresented` is true; `onDismiss` runs after the sheet has gone. The sheet
// never writes the binding, and Escape does not close it: the caller does.
void presentAsSheet(QWidget* host, Binding<bool>& isPresented, QWidget* content, std::function<void()> onDismiss);

} // namespace quarn::kit
