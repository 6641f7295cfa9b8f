#pragma once

#include "designkit/Controls/Binding.h"

#include <functional>

class QWidget;

namespace quarn::kit {

// Presents a sheet on the window of `host` each time `isPresented` turns
// true, with content made anew by `makeContent`, so that nothing of one
// presentation (a working selection, a half-typed search) reaches the next.
// Like every kit sheet it is closed by its caller clearing `isPresented`. The
// sheet goes when `host` or `isPresented` goes.
void presentFreshSheet(QWidget* host, Binding<bool>& isPresented, std::function<QWidget*()> makeContent);

} // namespace quarn::kit
