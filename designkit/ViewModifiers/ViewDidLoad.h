#pragma once

#include <functional>

class QWidget;

namespace quarn::kit {

// Runs `action` the first time `view` is shown, and never again for that view,
// however often it is hidden and shown. An empty action only marks the view as
// loaded. The action runs on the main thread, as the show event does.
void onViewDidLoad(QWidget* view, std::function<void()> action);

} // namespace quarn::kit
