#pragma once

#include <QDialog>

class QPushButton;

namespace quarn::updater::views {

// The sheet that says several drives were found. Both of its buttons only
// close it; it lists no drives and passes no choice on.
class DriveSelectionView : public QDialog {
    Q_OBJECT
public:
    explicit DriveSelectionView(QWidget* parent = nullptr);

    int selectedDriveIndex() const { return selectedDriveIndex_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QPushButton& selectButton() const { return *select_; }

private:
    int selectedDriveIndex_ = 0;
    QPushButton* cancel_;
    QPushButton* select_;
};

} // namespace quarn::updater::views
