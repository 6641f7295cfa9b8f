#pragma once

#include <QScrollArea>

namespace quarn::kit {

// Demonstration of QuarnButton: six groups of buttons, text only, with
// left, right or both icons, icon only and with a custom picture, each in
// its styles.
class QuarnButtonPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit QuarnButtonPreview(QWidget* parent = nullptr);
};

} // namespace quarn::kit
