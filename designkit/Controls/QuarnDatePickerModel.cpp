/*
 * Stores the moment exactly as picked and works out the snapped one on each read, so a later `now`
 * or another datePoint changes the result without a new pick. The Qt moments pass through
 * milliseconds since the epoch to reach the core day functions and return.
 */
#include "designkit/Controls/QuarnDatePickerModel.h"

#include "core/Extensions/DateExtensions.h"

namespace quarn::kit {

namespace {

Date toDate(const QDateTime& moment)
{
    return Date(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

QDateTime toDateTime(Date date)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

} // namespace

std::optional<QDateTime> QuarnDatePickerModel::selectedDate(const QDateTime& now) const
{
    if (!selectedRawDate)
        return std::nullopt;
    const TimeZone zone = TimeZone::current();
    switch (datePoint) {
    case DatePoint::dayStart:
        return toDateTime(startOfDay(toDate(*selectedRawDate), zone, toDate(now)));
    case DatePoint::dayEnd:
        // An end that cannot be computed reads as none, just like a missing pick.
        if (const std::optional<Date> end = endOfDay(toDate(*selectedRawDate), zone, toDate(now)))
            return toDateTime(*end);
        return std::nullopt;
    }
    return std::nullopt;
}

void QuarnDatePickerModel::setSelectedDate(std::optional<QDateTime> date)
{
    selectedRawDate = std::move(date);
    // Both flags are derived from the value together, so exactly one is true after each call.
    showPlaceholderView = !selectedRawDate.has_value();
    showDatePickerView = !showPlaceholderView;
}

} // namespace quarn::kit
