#pragma once

#include "updater/app/Views/ViewStyle.h"
#include "updater/core/Models/DriveInfo.h"

#include <cstdint>
#include <vector>

namespace quarn::updater {
class AppState;
class UpdateOrchestrator;
} // namespace quarn::updater

namespace quarn::updater::views {

// A byte count as the platform's formatter shows files: decimal units ("64 GB").
QString formattedCapacity(std::uint64_t capacity);

// The four things the drive card can show, decided in this order.
enum class DriveCardContent { detectedDrive, recoveryList, noDrive, multipleDrives };
DriveCardContent driveCardContent(const UpdateOrchestrator& orchestrator);

// A drive's name above its serial number (monospaced), a middle dot and its capacity.
QWidget* makeDriveSummary(const DriveInfo& drive, double nameSize, Weight nameWeight, double detailSize,
                          QWidget* parent = nullptr);

// The first card of the main screen: the detected drive, the recovery list,
// the multiple-drives notice or the no-drive row, following the
// orchestrator's drive state.
class DriveCard : public Card {
    Q_OBJECT
public:
    DriveCard(UpdateOrchestrator& orchestrator, AppState& appState, QWidget* parent = nullptr);

    DriveCardContent content() const { return content_; }
    // The recovery rows, one per blank drive, while the recovery list is shown.
    const std::vector<QPushButton*>& recoveryRows() const { return recoveryRows_; }
    // The "Rescan" button of the notice or the no-drive row, when shown.
    QPushButton* rescanButton() const { return rescan_; }

private:
    void refresh();
    void rebuild();
    QWidget* detectedDriveRow(const DriveInfo& drive);
    QWidget* recoveryList(const std::vector<DriveInfo>& drives);
    QWidget* multipleDrivesNotice(const std::vector<DriveInfo>& drives);
    QWidget* noDriveRow();
    QWidget* noticeHeader(const kit::Color& tint, const QString& title, const QString& subtitle, QWidget* parent);
    QPushButton* makeRescanButton(QWidget* parent);
    QPushButton* recoveryRow(const DriveInfo& drive, QWidget* parent);

    UpdateOrchestrator& orchestrator_;
    AppState& appState_;
    DriveCardContent content_ = DriveCardContent::noDrive;
    std::vector<DriveInfo> shownDrives_;
    QWidget* body_ = nullptr;
    std::vector<QPushButton*> recoveryRows_;
    QPushButton* rescan_ = nullptr;
};

} // namespace quarn::updater::views
