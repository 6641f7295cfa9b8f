#pragma once

#include <QFont>
#include <QString>

#include <filesystem>

class QWidget;

namespace halvex {

// The monospaced face the helper ships in its resource folder (Roboto Mono,
// as the design kit's), so that text set in it looks the same on every
// machine; the system's fixed-pitch font if the file is missing.
QFont monospacedFont(const std::filesystem::path& resourceFolder);

// A modal alert titled with the title, its body in `bodyFont`; returns when
// the user presses "OK".
void showAlertMonospacedBody(const QString& title, const QString& body, const QFont& bodyFont,
                             QWidget* parent = nullptr);

} // namespace halvex
