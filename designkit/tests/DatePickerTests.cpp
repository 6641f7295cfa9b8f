/*
 * Checks the date picker at two levels: its model alone, which keeps the picked moment as it came
 * and works out the date to show when asked, and the widget bound to such a model in a shown
 * window. The model tests pass `now` to selectedDate, and the window tests give the picker a clock
 * that returns the same moment, so the results hold on whatever day they run. In a window, clicks
 * and keys go in at the widget, and the checks read the bound model as well as the visible parts.
 */
#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/QuarnDatePicker.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// The tests' present: 10 March 2026, 15:00 on the local clock.
const QDateTime now(QDate(2026, 3, 10), QTime(15, 0));

// One row of the snapping table. `name` ends up in the test's name, so it must be unique and made
// of letters, digits and underscores.
struct SnapCase {
    const char* name;
    DatePoint datePoint;
    QDateTime picked;
    QDateTime expected;
};

class DatePickerSnapping : public ::testing::TestWithParam<SnapCase> {};

// Snapping happens on reading, not on writing: 2 March 09:41 stays the raw date, yet reads as
// 00:00:00 with dayStart and as 23:59:59 with dayEnd.
TEST_P(DatePickerSnapping, SnapsToTheDayAndNeverPassesToday)
{
    QuarnDatePickerModel model;
    model.datePoint = GetParam().datePoint;
    model.setSelectedDate(GetParam().picked);
    EXPECT_EQ(model.selectedRawDate, GetParam().picked);
    EXPECT_EQ(model.selectedDate(now), GetParam().expected);
}

// A future day falls back to today: 1 April reads as 10 March 00:00 with dayStart. With dayEnd
// today's 23:59:59 would still lie ahead, so today and later days both give `now`, 15:00.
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

// The two view flags are checked after a write in each direction, as setSelectedDate must keep
// them opposite.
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
    // The base is built first, so `control` is already there when `picker` takes it over.
    explicit DatePickerWindow(QuarnDatePickerModel initial)
        : BoundControlWindow(std::move(initial), {320, 160}, [] { return now; })
        , picker(control)
    {
    }

    // A click on the box's empty middle, away from the date entry and the clear symbol.
    void clickField() { test::clickAt(picker->box(), QPoint(picker->box()->width() * 3 / 4, picker->box()->height() / 2)); }

    // Opens the entry's calendar with a click on its arrow, moves the
    // selection with `keys` and takes it with Return.
    void pickInCalendar(std::initializer_list<Qt::Key> keys)
    {
        // With a calendar popup QDateEdit is drawn as a combo box, so the style is asked where
        // that box has its arrow. The click then lands on it under any style.
        QDateEdit* entry = picker->dateEntry();
        QStyleOptionComboBox arrow;
        arrow.initFrom(entry);
        arrow.editable = true;
        arrow.subControls = QStyle::SC_All;
        test::clickAt(entry, entry->style()->subControlRect(QStyle::CC_ComboBox, &arrow, QStyle::SC_ComboBoxArrow, entry).center());
        QWidget* calendar = entry->calendarWidget()->window();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(calendar));
        // Keys go to the popup's window handle, the way real ones arrive, and so reach whichever
        // child holds the focus.
        for (Qt::Key key : keys)
            QTest::keyClick(calendar->windowHandle(), key);
        QTest::keyClick(calendar->windowHandle(), Qt::Key_Return);
        EXPECT_FALSE(calendar->isVisible()) << "Return takes the day and closes the calendar";
    }

    QuarnDatePicker* picker;
};

QuarnDatePickerModel startModel()
{
    QuarnDatePickerModel model;
    model.title = QStringLiteral("Select Date");
    model.placeholder = QStringLiteral("Start Date");
    return model;
}

// The click stores the clock's moment unsnapped, 15:00 included; the entry shows just its day.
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

// The calendar writes the day picked; the entry shows the day of the
// selected date, also when a pick leaves the model as it was.
TEST(QuarnDatePicker, DayPickedInTheCalendarShowsAsItsSelectedDate)
{
    DatePickerWindow date(startModel());
    date.clickField();
    int announced = 0;
    QObject::connect(&date.model, &BindingNotifier::changed, [&] { ++announced; });
    const QDate tomorrow = now.date().addDays(1);
    // Each round picks 11 March, which the model keeps as the raw date but reads as 10 March
    // 00:00. The entry must go back to 10 March even when the model did not change, or the next
    // Right would start from the wrong day.
    for (int pick = 1; pick <= 3; ++pick) {
        SCOPED_TRACE(pick);
        date.pickInCalendar({Qt::Key_Right}); // the entry shows today, so this is tomorrow
        EXPECT_EQ(date.model.value().selectedRawDate->date(), tomorrow);
        EXPECT_EQ(date.model.value().selectedDate(now), QDateTime(now.date(), QTime(0, 0)));
        EXPECT_EQ(date.picker->dateEntry()->date(), now.date());
    }
    EXPECT_LT(announced, 3) << "a pick of the moment already held announces nothing";

    // Two steps back from the 10 March shown give 8 March; counted from the raw 11 March they
    // would give 9 March.
    date.pickInCalendar({Qt::Key_Left, Qt::Key_Left});
    EXPECT_EQ(date.model.value().selectedDate(now), QDateTime(QDate(2026, 3, 8), QTime(0, 0)));
    EXPECT_EQ(date.picker->dateEntry()->date(), QDate(2026, 3, 8));
}

TEST(QuarnDatePicker, EntryTakesNoFocus)
{
    DatePickerWindow date(startModel());
    EXPECT_EQ(date.picker->dateEntry()->focusPolicy(), Qt::NoFocus);
}

// The starting date is neither empty nor `now`, so a write by either click would show up in the
// last check.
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

    // isRequired stays true here, so the missing title alone must hide the row.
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

    // No events are processed between the write and the checks, so the widget has to follow the
    // model within modify itself. The new date leaves the error flag set.
    date.model.modify(
        [](QuarnDatePickerModel& picker) { picker.setSelectedDate(QDateTime(QDate(2026, 1, 5), QTime(7, 0))); });
    EXPECT_TRUE(date.picker->dateEntry()->isVisible());
    EXPECT_FALSE(date.picker->placeholder()->isVisible());
    EXPECT_EQ(date.picker->dateEntry()->date(), QDate(2026, 1, 5));
    EXPECT_TRUE(date.model.value().shouldShowError);
}

} // namespace
} // namespace quarn::kit
