#pragma once

#include "updater/app/Views/DesktopServices.h"
#include "updater/core/AppState.h"
#include "updater/core/Orchestrator/UpdateStepModel.h"

#include <QPointer>
#include <QWidget>

namespace quarn::updater {

class UpdateOrchestrator;

// The root view of a window: it owns the window's AppState, shows the one
// screen that the orchestrator's phase calls for (main, progress or
// completion) and runs the start-up checks when it first comes on screen,
// unless an update is running.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{680, 560};
    static constexpr QSize idealContentSize{720, 580};

    explicit ContentView(UpdateOrchestrator& orchestrator, QWidget* parent = nullptr);
    ContentView(UpdateOrchestrator& orchestrator, views::DesktopServices desktop, QWidget* parent = nullptr);

    UpdateOrchestrator& orchestrator() const { return orchestrator_; }
    AppState& appState() { return appState_; }
    // The screen on show.
    QWidget* screen() const { return screen_; }

    QSize sizeHint() const override { return idealContentSize; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Which screen a phase shows; idle and start-up checks share one.
    enum class Screen { main, progress, success, failure };
    static Screen screenFor(const UpdatePhase& phase);
    void switchScreen();

    UpdateOrchestrator& orchestrator_;
    views::DesktopServices desktop_;
    AppState appState_;
    QPointer<QWidget> screen_;
    Screen shown_ = Screen::main;
    bool startupChecksRequested_ = false;
};

} // namespace quarn::updater
