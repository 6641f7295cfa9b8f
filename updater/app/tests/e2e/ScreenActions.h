#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;

// What a person does with the updater's windows: reads the texts on screen,
// waits for something to appear and clicks what is there. A click lands on
// the widget found at that point of the screen, and only when nothing covers
// it and no other window's dialog blocks it, as with a real pointer.
namespace quarn::updater::e2e {

using namespace std::chrono_literals;

// Runs the event loop until `condition` holds; false when `limit` passes first.
// The limits are generous: a machine busy with other work may take many
// seconds over the start-up checks, and a passing wait returns at once.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s);

// The texts of the labels and buttons a person can see, in every window of the process.
QStringList textsOnScreen();
bool showsText(const QString& text, std::chrono::milliseconds limit = 60s);

// A visible button with exactly this text, in any window; none when there is none.
QAbstractButton* visibleButton(const QString& text);

// Clicks the widget at `at` (its centre by default); an empty result, or why a
// person could not have clicked it there.
std::optional<QString> click(QWidget& widget, std::optional<QPoint> at = std::nullopt);

// Waits for an enabled button with this text and clicks it; an empty result, or what went wrong.
std::optional<QString> clickButton(const QString& text, std::chrono::milliseconds limit = 60s);

// Answers the next file dialog of `window` as a person does: pastes the file's
// path into its name field and clicks its "Open" button. Call it before the click
// that opens the dialog, since the dialog runs its own event loop until it is answered.
void answerNextFileDialog(QWidget& window, const std::filesystem::path& file);

} // namespace quarn::updater::e2e
