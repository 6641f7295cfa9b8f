#pragma once

#include "updater/core/AppState.h"

#include <QWidget>

namespace quarn::updater {

class UpdateOrchestrator;

// The updater's root view: one per window, on the process's one orchestrator,
// with the window's own AppState. It shows a plain title until the screens
// that follow the orchestrator's phase are built.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(UpdateOrchestrator& orchestrator, QWidget* parent = nullptr);

    UpdateOrchestrator& orchestrator() const { return orchestrator_; }
    AppState& appState() { return appState_; }

private:
    UpdateOrchestrator& orchestrator_;
    AppState appState_;
};

} // namespace quarn::updater
