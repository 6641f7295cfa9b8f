#pragma once

#include "core/Models/DateFormat.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace quarn::kit {

// The value of a date picker.
struct QuarnDatePickerModel {
    std::optional<QString> title;
    QString placeholder;
    bool isRequired = false;
    DatePoint datePoint = DatePoint::dayStart;
    bool isDisabled = false;
    bool shouldShowError = false;
    std::optional<QDateTime> selectedRawDate;
    bool showPlaceholderView = true;
    bool showDatePickerView = false;

    friend bool operator==(const QuarnDatePickerModel&, const QuarnDatePickerModel&) = default;
};

} // namespace quarn::kit
