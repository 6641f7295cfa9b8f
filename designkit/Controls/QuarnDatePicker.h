#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/QuarnDatePickerModel.h"

#include <QWidget>
#include <functional>

class QDateEdit;
class QLabel;

namespace quarn::kit {

class AssetButton;
class FieldBox;
class FieldCaption;

// The kit's form field for one calendar date over a bound
// QuarnDatePickerModel: an optional caption, then a box with a calendar
// symbol, the placeholder or the date entry, and a clear symbol. A click on
// the enabled box picks the current moment; the clear symbol picks none. The
// date entry shows the snapped date, so a day after today shows as today; it
// takes no keyboard focus. `clock` gives the current moment.
class QuarnDatePicker : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit QuarnDatePicker(Binding<QuarnDatePickerModel>& model, Clock clock = &QDateTime::currentDateTime,
                             QWidget* parent = nullptr);

    FieldCaption* caption() const { return caption_; }
    FieldBox* box() const { return box_; }
    QLabel* placeholder() const { return placeholder_; }
    QDateEdit* dateEntry() const { return dateEntry_; }
    AssetButton* clearButton() const { return clearButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void pick(std::optional<QDateTime> moment);

    Binding<QuarnDatePickerModel>& model_;
    Clock clock_;
    FieldCaption* caption_;
    FieldBox* box_;
    QLabel* placeholder_;
    QDateEdit* dateEntry_;
    AssetButton* clearButton_;
    QDateTime shownMoment_;
};

} // namespace quarn::kit
