#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/QuarnDatePickerModel.h"

#include <QWidget>

namespace quarn::kit {

// Demonstration of QuarnDatePicker: a plain picker and a required one in
// its error state. When first shown it writes both chosen dates to the
// standard output.
class QuarnDatePickerPreview : public QWidget {
    Q_OBJECT
public:
    explicit QuarnDatePickerPreview(QWidget* parent = nullptr);

    Binding<QuarnDatePickerModel> model;
    Binding<QuarnDatePickerModel> errorModel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool shown_ = false;
};

} // namespace quarn::kit
