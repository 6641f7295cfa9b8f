/*
 * Shows one screen at a time for the orchestrator's current phase. Each change signal leads to
 * switchScreen(), which maps the phase through screenFor() and replaces the child widget only when
 * the mapped screen differs. The first show event also starts the startup checks, unless a run is
 * going.
 */
#include "updater/app/ContentView.h"

#include "updater/app/Views/CompletionView.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/Views/UpdateProgressView.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <QVBoxLayout>

namespace quarn::updater {

ContentView::ContentView(UpdateOrchestrator& orchestrator, QWidget* parent)
    : ContentView(orchestrator, views::DesktopServices::system(), parent)
{
}

ContentView::ContentView(UpdateOrchestrator& orchestrator, views::DesktopServices desktop, QWidget* parent)
    : QWidget(parent)
    , orchestrator_(orchestrator)
    , desktop_(std::move(desktop))
{
    setMinimumSize(minimumContentSize);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    connect(&orchestrator_, &UpdateOrchestrator::changed, this, &ContentView::switchScreen);
    // The signal reports only later changes, so the first screen is built here.
    switchScreen();
}

ContentView::Screen ContentView::screenFor(const UpdatePhase& phase)
{
    switch (phase.phaseCase()) {
    case UpdatePhase::Case::idle:
    case UpdatePhase::Case::startupChecks: return Screen::main;
    case UpdatePhase::Case::running: return Screen::progress;
    // A completed run without success and a cancelled one share the failure screen.
    case UpdatePhase::Case::completed: return phase.success() ? Screen::success : Screen::failure;
    case UpdatePhase::Case::cancelled: return Screen::failure;
    }
    return Screen::main;
}

void ContentView::switchScreen()
{
    const Screen wanted = screenFor(orchestrator_.currentPhase());
    // Going from idle to startupChecks maps to main both times, so the existing MainView stays.
    // shown_ counts only once screen_ is set.
    if (!screen_.isNull() && wanted == shown_)
        return;
    if (!screen_.isNull()) {
        // Later: the switch may come from a click on the old screen's own button.
        screen_->hide();
        screen_->deleteLater();
    }
    shown_ = wanted;
    switch (wanted) {
    case Screen::main: screen_ = new views::MainView(orchestrator_, appState_, desktop_, this); break;
    case Screen::progress: screen_ = new views::UpdateProgressView(orchestrator_, this); break;
    case Screen::success: screen_ = new views::CompletionView(orchestrator_, true, desktop_, this); break;
    case Screen::failure: screen_ = new views::CompletionView(orchestrator_, false, desktop_, this); break;
    }
    layout()->addWidget(screen_);
    // A child added to a parent that is already visible stays hidden until shown.
    screen_->show();
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (startupChecksRequested_)
        return;
    // Set before the running check, so a first show during a run uses up the request and later
    // shows start no checks.
    startupChecksRequested_ = true;
    // A window opened during a run leaves the run's phase alone.
    if (!orchestrator_.isRunning())
        orchestrator_.runStartupChecks();
}

} // namespace quarn::updater
