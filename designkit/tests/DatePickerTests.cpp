#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/QuarnDatePicker.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QDateEdit>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// The tests' present: 10 March 2026, 15:00 on the local clock.
const QDateTime now(QDate(2026, 3, 10), QTime(15, 0));

struct SnapCase {
    const char* name;
    DatePoint datePoint;
    QDateTime picked;
    QDateTime expected;
};

class DatePickerSnapping : public ::testing::TestWithParam<SnapCase> {};

TEST_P(DatePickerSnapping, SnapsToTheDayAndNeverPassesToday)
{
    QuarnDatePickerModel model;
    model.datePoint = GetParam().datePoint;
    model.setSelectedDate(GetParam().picked);
    EXPECT_EQ(model.selectedRawDate, GetParam().picked);
    EXPECT_EQ(model.selectedDate(now), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatePickerSnapping,
    ::testing::Values(
        SnapCase{"StartOfAPastDay", DatePoint::dayStart, QDateTime(QDate(2026, 3, 2), QTime(9, 41)),
                 QDateTime(QDate(2026, 3, 2), QTime(0, 0))},
        SnapCase{"StartOfToday", DatePoint::dayStart, QDateTime(QDate(2026, 3, 10), QTime(23, 59)),
                 QDateTime(QDate(2026, 3, 10), QTime(0, 0))},
        SnapCase{"StartOfAFutureDayIsToday", DatePoint::dayStart, QDateTime(QDate(2026, 4, 1), QTime(8, 0)),
                 QDateTime(QDate(2026, 3, 10), QTime(0, 0))},
        SnapCase{"EndOfAPastDay", DatePoint::dayEnd, QDateTime(QDate(2026, 3, 2), QTime(9, 41)),
                 QDateTime(QDate(2026, 3, 2), QTime(23, 59, 59))},
        SnapCase{"EndOfTodayIsNow", DatePoint::dayEnd, QDateTime(QDate(2026, 3, 10), QTime(1, 0)), now},
        SnapCase{"EndOfAFutureDayIsNow", DatePoint::dayEnd, QDateTime(QDate(2026, 5, 1), QTime(1, 0)), now}),
    [](const ::testing::TestParamInfo<SnapCase>& info) { return std::string(info.param.name); });

TEST(QuarnDatePickerModel, NoDateShowsThePlaceholder)
{
    QuarnDatePickerModel model;
    EXPECT_EQ(model.selectedDate(now), std::nullopt);
    model.setSelectedDate(now);
    EXPECT_FALSE(model.showPlaceholderView);
    EXPECT_TRUE(model.showDatePickerView);
    model.setSelectedDate(std::nullopt);
    EXPECT_TRUE(model.showPlaceholderView);
    EXPECT_FALSE(model.showDatePickerView);
}

// A date picker over its model whose clock stands at `now`.
struct DatePickerWindow : test::BoundControlWindow<QuarnDatePicker, QuarnDatePickerModel> {
    explicit DatePickerWindow(QuarnDatePickerModel initial)
        : BoundControlWindow(std::move(initial), {320, 160}, [] { return now; })
        , picker(control)
    {
    }

    // A click on the box's empty middle, away from the date entry and the clear symbol.
    void clickField() { test::clickAt(picker->box(), QPoint(picker->box()->width() * 3 / 4, picker->box()->height() / 2)); }

    QuarnDatePicker* picker;
};

QuarnDatePickerModel startModel()
{
    QuarnDatePickerModel model;
    model.title = QStringLiteral("Select Date");
    model.placeholder = QStringLiteral("Start Date");
    return model;
}

TEST(QuarnDatePicker, ClickOnTheEmptyFieldPicksNowAndClearEmptiesIt)
{
    DatePickerWindow date(startModel());
    EXPECT_TRUE(date.picker->placeholder()->isVisible());
    EXPECT_FALSE(date.picker->dateEntry()->isVisible());
    EXPECT_EQ(date.picker->placeholder()->text(), QStringLiteral("Start Date"));

    date.clickField();
    EXPECT_EQ(date.model.value().selectedRawDate, now);
    EXPECT_FALSE(date.picker->placeholder()->isVisible());
    EXPECT_TRUE(date.picker->dateEntry()->isVisible());
    EXPECT_EQ(date.picker->dateEntry()->date(), now.date());

    test::clickCentre(date.picker->clearButton());
    EXPECT_EQ(date.model.value().selectedRawDate, std::nullopt);
    EXPECT_TRUE(date.picker->placeholder()->isVisible());
    EXPECT_FALSE(date.picker->dateEntry()->isVisible());

    test::clickCentre(date.picker->clearButton()); // clearing an empty field
    EXPECT_EQ(date.model.value().selectedRawDate, std::nullopt);
    EXPECT_TRUE(date.picker->placeholder()->isVisible());
}

TEST(QuarnDatePicker, DayPickedAfterTodayShowsAsToday)
{
    DatePickerWindow date(startModel());
    date.clickField();
    date.picker->dateEntry()->setDate(QDate(2026, 3, 20)); // as the person picks it
    EXPECT_EQ(date.model.value().selectedRawDate->date(), QDate(2026, 3, 20));
    EXPECT_EQ(date.model.value().selectedDate(now), QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    EXPECT_EQ(date.picker->dateEntry()->date(), QDate(2026, 3, 10));

    date.picker->dateEntry()->setDate(QDate(2026, 2, 14));
    EXPECT_EQ(date.model.value().selectedDate(now), QDateTime(QDate(2026, 2, 14), QTime(0, 0)));
    EXPECT_EQ(date.picker->dateEntry()->date(), QDate(2026, 2, 14));
}

TEST(QuarnDatePicker, EntryTakesNoFocus)
{
    DatePickerWindow date(startModel());
    EXPECT_EQ(date.picker->dateEntry()->focusPolicy(), Qt::NoFocus);
}

TEST(QuarnDatePicker, DisabledFieldIgnoresClicksAndGreysItsCaption)
{
    QuarnDatePickerModel model = startModel();
    model.isDisabled = true;
    model.setSelectedDate(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    DatePickerWindow date(model);
    EXPECT_EQ(date.picker->caption()->titleLabel()->palette().color(QPalette::WindowText),
              Color::appPlaceholder().resolved());
    date.clickField();
    test::clickCentre(date.picker->clearButton());
    EXPECT_EQ(date.model.value().selectedRawDate, QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
}

TEST(QuarnDatePicker, CaptionRowNeedsATitleAndShowsTheMarkWhenRequired)
{
    QuarnDatePickerModel model = startModel();
    model.isRequired = true;
    DatePickerWindow required(model);
    EXPECT_TRUE(required.picker->caption()->isVisible());
    EXPECT_TRUE(required.picker->caption()->requiredMark()->isVisible());
    EXPECT_EQ(required.picker->caption()->titleLabel()->palette().color(QPalette::WindowText),
              Color::textPrimary().resolved());

    model.title.reset();
    DatePickerWindow untitled(model);
    EXPECT_FALSE(untitled.picker->caption()->isVisible());
}

TEST(QuarnDatePicker, ErrorOnlyReddensTheBorderAndOwnerWritesShowAtOnce)
{
    QuarnDatePickerModel model = startModel();
    model.shouldShowError = true;
    DatePickerWindow date(model);
    EXPECT_EQ(date.picker->box()->outlineColor(), Color::appRed());
    EXPECT_EQ(date.model.value().selectedRawDate, std::nullopt);

    date.model.modify(
        [](QuarnDatePickerModel& picker) { picker.setSelectedDate(QDateTime(QDate(2026, 1, 5), QTime(7, 0))); });
    EXPECT_TRUE(date.picker->dateEntry()->isVisible());
    EXPECT_FALSE(date.picker->placeholder()->isVisible());
    EXPECT_EQ(date.picker->dateEntry()->date(), QDate(2026, 1, 5));
    EXPECT_TRUE(date.model.value().shouldShowError);
}

} // namespace
} // namespace quarn::kit
