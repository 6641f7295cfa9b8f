#pragma once

#include "core/Models/DateFormat.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace quarn::kit {

// The value of a date picker. Owners share it with a QuarnDatePicker
// through a Binding.
struct QuarnDatePickerModel {
    std::optional<QString> title;
    QString placeholder;
    bool isRequired = false;
    DatePoint datePoint = DatePoint::dayStart;
    bool isDisabled = false;
    bool shouldShowError = false;
    // The moment as picked; selectedDate() gives it snapped to its day.
    std::optional<QDateTime> selectedRawDate;
    bool showPlaceholderView = true;
    bool showDatePickerView = false;

    // The picked day's start (dayStart) or last second (dayEnd) in the
    // current time zone, capped as of `now`: a start never after the start
    // of today, an end never after `now`. None while no date is picked.
    std::optional<QDateTime> selectedDate(const QDateTime& now = QDateTime::currentDateTime()) const;
    // Stores `date` as picked and shows the placeholder exactly when it is none.
    void setSelectedDate(std::optional<QDateTime> date);

    friend bool operator==(const QuarnDatePickerModel&, const QuarnDatePickerModel&) = default;
};

} // namespace quarn::kit
