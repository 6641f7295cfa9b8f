#pragma once

#include "designkit/Controls/Binding.h"

#include <functional>

class QWidget;

namespace quarn::kit {

// Presents a sheet on the window of `host` each time `isPresented` turns
// true, with content made anew by `makeContent`, so that nothing of one
// presentation (a working selection, a half-typed search) reaches the next.
// Like every kit sheet it closes when its caller clears `isPresented` or on
// the platform's own dismissal (Escape), and is made anew when the flag next
// turns true. The sheet goes when `host` or `isPresented` goes.
void presentFreshSheet(QWidget* host, Binding<bool>& isPresented, std::function<QWidget*()> makeContent);

} // namespace quarn::kit
