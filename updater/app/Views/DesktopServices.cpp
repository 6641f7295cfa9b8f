/*
 * Fills the DesktopServices table with functions built on Qt, so that callers go through the
 * struct without naming these Qt classes.
 */
#include "updater/app/Views/DesktopServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QTimer>

namespace quarn::updater::views {

DesktopServices DesktopServices::system()
{
    // The designated initializers have to keep the order in which the struct declares its fields.
    return {
        .open = [](const QUrl& url) { QDesktopServices::openUrl(url); },
        .chooseDiskImage = [](QWidget* parent) -> std::optional<std::filesystem::path> {
            QFileDialog panel(parent);
            panel.setFileMode(QFileDialog::ExistingFile);
            panel.setNameFilter(QStringLiteral("Disk images (*.dmg *.iso)"));
            // A cancelled panel and an empty selection both give none, so constFirst() below has
            // an element to read.
            if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
                return std::nullopt;
            return std::filesystem::path(panel.selectedFiles().constFirst().toStdString());
        },
        .schedule = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
            QTimer::singleShot(delay, context, std::move(action));
        },
        .terminate = [] { QApplication::quit(); },
    };
}

} // namespace quarn::updater::views
