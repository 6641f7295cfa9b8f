#pragma once

#include <QAbstractButton>
#include <functional>

class QLabel;

namespace quarn::kit {

class QuarnAsset;

// One radio row: the selected or unselected picture, then the title. A click
// anywhere on the row runs `action`; the row never selects itself, its owner
// passes the new state through setSelected().
class QuarnRadioButton : public QAbstractButton {
    Q_OBJECT
public:
    QuarnRadioButton(const QString& title, bool isSelected, std::function<void()> action, QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    void setSelected(bool isSelected);

    QuarnAsset* image() const { return image_; }
    QLabel* titleLabel() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuarnAsset* makeImage();

    bool isSelected_;
    std::function<void()> action_;
    QuarnAsset* image_;
    QLabel* title_;
};

} // namespace quarn::kit
