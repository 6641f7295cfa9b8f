#pragma once

#include "designkit/Controls/Binding.h"

#include <QWidget>
#include <cstdint>

class QLineEdit;

namespace quarn::kit {

class AssetButton;

// A compact entry for a signed 64-bit number: a centred text field beside
// up and down chevrons that add or take away `step`, never going below
// `minValue`. While the field has the focus the arrow keys step by 512
// (ArrowKeyHandler). Steps stop at the 64-bit limits. Every edit that reads
// as a number is written to the value at once, but the field keeps the text
// as typed until editing ends (Return or the focus leaving); chevrons, arrow
// keys and the owner's changes show at once.
class CounterTextField : public QWidget {
    Q_OBJECT
public:
    CounterTextField(Binding<std::int64_t>& value, std::int64_t step, std::int64_t minValue,
                     QWidget* parent = nullptr);

    QLineEdit* textField() const { return textField_; }
    AssetButton* upButton() const { return upButton_; }
    AssetButton* downButton() const { return downButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void typed(const QString& text);
    void showValue();

    Binding<std::int64_t>& value_;
    std::int64_t step_;
    std::int64_t minValue_;
    QLineEdit* textField_;
    AssetButton* upButton_;
    AssetButton* downButton_;
    bool writingTypedText_ = false;
};

} // namespace quarn::kit
