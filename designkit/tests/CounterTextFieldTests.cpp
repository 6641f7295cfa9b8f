#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/CounterSteps.h"
#include "designkit/Controls/CounterTextField.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <limits>

namespace quarn::kit {
namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

// A counter field in a shown window, with a text editor beside it that
// competes for the arrow keys.
struct CounterWindow {
    CounterWindow(std::int64_t initial, std::int64_t step, std::int64_t minValue)
        : value(initial)
    {
        auto* layout = new QVBoxLayout(&window);
        counter = new CounterTextField(value, step, minValue);
        editor = new QPlainTextEdit(QStringLiteral("first line\nsecond line"));
        layout->addWidget(counter);
        layout->addWidget(editor);
        test::showWindow(window, {300, 200});
        focus(counter->textField());
    }

    void focus(QWidget* widget)
    {
        window.activateWindow();
        widget->setFocus();
        ASSERT_TRUE(widget->hasFocus());
    }

    // A key pressed as a person does: it goes to whatever has the focus.
    void press(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }

    void type(const QString& text)
    {
        counter->textField()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(counter->textField(), Qt::Key_Backspace);
        else
            QTest::keyClicks(counter->textField(), text);
    }

    Binding<std::int64_t> value;
    QWidget window;
    CounterTextField* counter = nullptr;
    QPlainTextEdit* editor = nullptr;
};

TEST(CounterTextField, RaisesAValueBelowTheFloorWhenItAppears)
{
    CounterWindow field(300, 512, 512);
    EXPECT_EQ(field.value.value(), 512);
    EXPECT_EQ(field.counter->textField()->text(), QStringLiteral("512"));
}

struct Typing {
    const char* name;
    QString typed;
    std::int64_t expected; // from 10, with a floor of 0
};

class CounterTyping : public ::testing::TestWithParam<Typing> {};

TEST_P(CounterTyping, SetsTheValueOnlyForAWholeNumber)
{
    CounterWindow field(10, 1, 0);
    field.type(GetParam().typed);
    EXPECT_EQ(field.value.value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CounterTyping,
    ::testing::Values(Typing{"LeadingPlusAndZeros", QStringLiteral("+0042"), 42},
                      Typing{"BelowTheFloor", QStringLiteral("-5"), 0},
                      Typing{"TrailingLetter", QStringLiteral("12a"), 12}, // "12" counted before the letter came
                      Typing{"Letters", QStringLiteral("abc"), 10}, Typing{"Cleared", QString(), 10},
                      Typing{"LoneSign", QStringLiteral("-"), 10}, Typing{"Spaces", QStringLiteral(" 7"), 10},
                      Typing{"Largest", QStringLiteral("9223372036854775807"), largest},
                      Typing{"PastTheLargest", QStringLiteral("9223372036854775808"), 922337203685477580}),
    [](const ::testing::TestParamInfo<Typing>& info) { return std::string(info.param.name); });

TEST(CounterTextParsing, AcceptsASignAndDigitsWithinTheRangeOnly)
{
    EXPECT_EQ(parseCounterText(u"+0042"), 42);
    EXPECT_EQ(parseCounterText(u"-9223372036854775808"), smallest);
    EXPECT_EQ(parseCounterText(u"12a"), std::nullopt);
    EXPECT_EQ(parseCounterText(u"+-5"), std::nullopt);
    EXPECT_EQ(parseCounterText(u"+"), std::nullopt);
    EXPECT_EQ(parseCounterText(u""), std::nullopt);
    EXPECT_EQ(parseCounterText(u"9223372036854775808"), std::nullopt);
    EXPECT_EQ(parseCounterText(u"\u0661\u0662"), std::nullopt); // digits of another script
}

TEST(CounterTextField, TextThatIsNoNumberGivesWayToTheValueWhenEditingEnds)
{
    CounterWindow field(10, 1, 0);
    field.type(QStringLiteral("12a"));
    EXPECT_EQ(field.counter->textField()->text(), QStringLiteral("12a"));
    field.focus(field.editor);
    EXPECT_EQ(field.counter->textField()->text(), QStringLiteral("12"));
}

TEST(CounterTextField, ChevronsStepByTheStepAndStopAtTheFloor)
{
    CounterWindow field(700, 512, 0);
    test::clickCentre(field.counter->downButton());
    EXPECT_EQ(field.value.value(), 188);
    test::clickCentre(field.counter->downButton());
    EXPECT_EQ(field.value.value(), 0);
    test::clickCentre(field.counter->upButton());
    EXPECT_EQ(field.value.value(), 512);
    EXPECT_EQ(field.counter->textField()->text(), QStringLiteral("512"));
    EXPECT_TRUE(field.counter->textField()->hasFocus());
}

struct ArrowPress {
    const char* name;
    std::int64_t from;
    Qt::Key key;
    std::int64_t expected;
};

class CounterArrowKeys : public ::testing::TestWithParam<ArrowPress> {};

TEST_P(CounterArrowKeys, StepBy512WithAFloorOf512)
{
    CounterWindow field(GetParam().from, 1, smallest);
    field.press(GetParam().key);
    EXPECT_EQ(field.value.value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, CounterArrowKeys,
    ::testing::Values(ArrowPress{"UpFromZero", 0, Qt::Key_Up, 512}, ArrowPress{"UpFrom512", 512, Qt::Key_Up, 1024},
                      ArrowPress{"DownFrom700", 700, Qt::Key_Down, 512},
                      ArrowPress{"DownFromBelowTheFloor", 100, Qt::Key_Down, 512},
                      ArrowPress{"DownFrom2000", 2000, Qt::Key_Down, 1488},
                      ArrowPress{"UpStopsAtTheLargest", largest - 100, Qt::Key_Up, largest}),
    [](const ::testing::TestParamInfo<ArrowPress>& info) { return std::string(info.param.name); });

TEST(CounterTextField, StepsStopAtThe64BitLimits)
{
    CounterWindow raised(largest - 1, 10, smallest);
    test::clickCentre(raised.counter->upButton());
    EXPECT_EQ(raised.value.value(), largest);

    CounterWindow lowered(smallest + 1, 10, smallest);
    test::clickCentre(lowered.counter->downButton());
    EXPECT_EQ(lowered.value.value(), smallest);

    EXPECT_EQ(counterRaised(smallest, -1), smallest);
    EXPECT_EQ(counterLowered(largest, -1, 0), largest);
}

TEST(CounterTextField, OtherWidgetsKeepTheirArrowKeys)
{
    CounterWindow field(1000, 1, 0);
    field.focus(field.editor);
    QTextCursor start = field.editor->textCursor();
    start.movePosition(QTextCursor::Start);
    field.editor->setTextCursor(start);

    field.press(Qt::Key_Down);
    EXPECT_EQ(field.editor->textCursor().blockNumber(), 1);
    field.press(Qt::Key_Up);
    EXPECT_EQ(field.editor->textCursor().blockNumber(), 0);
    EXPECT_EQ(field.value.value(), 1000);

    field.focus(field.counter->textField());
    field.press(Qt::Key_Up);
    EXPECT_EQ(field.value.value(), 1512);
}

TEST(CounterTextField, OtherKeysReachTheField)
{
    CounterWindow field(1, 1, 0);
    field.counter->textField()->end(false);
    field.press(Qt::Key_5);
    EXPECT_EQ(field.counter->textField()->text(), QStringLiteral("15"));
    EXPECT_EQ(field.value.value(), 15);
}

} // namespace
} // namespace quarn::kit
