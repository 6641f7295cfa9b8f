#pragma once

#include "updater/app/Views/ViewStyle.h"
#include "updater/core/Models/UpdateMode.h"

#include <QDialog>
#include <filesystem>
#include <optional>
#include <vector>

class QLabel;

namespace quarn::updater {
class AppState;
}

namespace quarn::updater::views {

// The picker's label and the description shown under it for each mode.
QString pickerLabel(UpdateMode mode);
QString modeDescription(UpdateMode mode);

// A segmented control: one segment per item, exactly one selected.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    const QStringList& items() const { return items_; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    // Where segment `index` lies, for clicks.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;

signals:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList items_;
    int selected_ = 0;
};

// The second card of the main screen: the update mode and, in the offline
// mode, the disk image to use.
class UpdateModeCard : public Card {
    Q_OBJECT
public:
    UpdateModeCard(AppState& appState, QWidget* parent = nullptr);

    UpdateMode selectedMode() const { return selectedMode_; }
    void setSelectedMode(UpdateMode mode);
    // The modes the picker offers: Tester only while it is unlocked.
    std::vector<UpdateMode> offeredModes() const;

    SegmentedPicker& picker() const { return *picker_; }
    QLabel& descriptionLabel() const { return *description_; }
    // "Select DMG File..." while offline without an image.
    QPushButton* selectFileButton() const { return selectFile_; }
    // The chosen image's row while offline with one.
    QWidget* fileRow() const { return fileRow_; }
    QPushButton* clearFileButton() const { return clearFile_; }

signals:
    void selectedModeChanged(UpdateMode mode);
    // "Select DMG File..." was pressed.
    void diskImageChoiceRequested();

private:
    void refresh();
    void rebuildOfflineBlock();

    AppState& appState_;
    UpdateMode selectedMode_ = UpdateMode::online;
    SegmentedPicker* picker_;
    QLabel* description_;
    QWidget* offlineBlock_;
    QWidget* selectFileHolder_ = nullptr;
    QPushButton* selectFile_ = nullptr;
    QWidget* fileRow_ = nullptr;
    QPushButton* clearFile_ = nullptr;
    std::vector<UpdateMode> shownModes_;
    std::optional<std::filesystem::path> shownImage_;
};

// The sheet that explains the offline image and opens the open panel.
class OfflineImageSheet : public QDialog {
    Q_OBJECT
public:
    explicit OfflineImageSheet(QWidget* parent = nullptr);

    QPushButton& cancelButton() const { return *cancel_; }
    QPushButton& browseButton() const { return *browse_; }

signals:
    void browseRequested();

private:
    QPushButton* cancel_;
    QPushButton* browse_;
};

} // namespace quarn::updater::views
