#pragma once

#include "designkit/Controls/Binding.h"

#include <QWidget>

namespace quarn::kit {

class QuarnRadioButton;

// Demonstration of QuarnRadioButton: one button titled "Log Text Files" whose
// click flips `isSelected`.
class QuarnRadioButtonPreview : public QWidget {
    Q_OBJECT
public:
    explicit QuarnRadioButtonPreview(QWidget* parent = nullptr);

    Binding<bool> isSelected;
    QuarnRadioButton* radioButton() const { return radioButton_; }

private:
    QuarnRadioButton* radioButton_;
};

} // namespace quarn::kit
