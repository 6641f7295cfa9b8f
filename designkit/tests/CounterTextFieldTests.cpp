/*
 * Checks a counter field over a 64-bit integer: how typing changes the bound value, how chevrons
 * and arrow keys step it, where the floor and the limits of the type stop it, and which widget
 * receives the keys. The typed text and the value are separate and may differ until Return, the
 * end of editing, a step or a change from outside puts the value back into the text. Chevrons use
 * the step and floor given to the control, while the arrow keys move by 512 and stop at 512 on the
 * way down. Most tests drive the field through CounterWindow, which shows it beside a text editor
 * and starts with the focus in the counter.
 */
#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/CounterSteps.h"
#include "designkit/Controls/CounterTextField.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <limits>

namespace quarn::kit {
namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
// Also passed as a floor where a test wants none to interfere, since no value lies below it.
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
        // Comes after showWindow because the focus only takes effect in a window that is shown and
        // active.
        focus(counter->textField());
    }

    void focus(QWidget* widget)
    {
        window.activateWindow();
        widget->setFocus();
        // A failure here ends only this function; it is recorded, but the calling test goes on.
        ASSERT_TRUE(widget->hasFocus());
    }

    // A key pressed as a person does: it goes to whatever has the focus.
    void press(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }

    // Replaces the whole text and sends the keys to the field itself, wherever the focus is;
    // press() depends on the focus instead.
    void type(const QString& text)
    {
        counter->textField()->selectAll();
        // Typing nothing would leave the selected text in place, so an empty text is entered by
        // deleting the selection.
        if (text.isEmpty())
            QTest::keyClick(counter->textField(), Qt::Key_Backspace);
        else
            QTest::keyClicks(counter->textField(), text);
    }

    // Declared before the window and so destroyed after it: the window deletes the counter as its
    // child while the value still exists.
    Binding<std::int64_t> value;
    QWidget window;
    CounterTextField* counter = nullptr;
    QPlainTextEdit* editor = nullptr;
};

TEST(CounterTextField, RaisesAValueBelowTheFloorWhenItAppears)
{
    // The result is the floor itself and not one step up, which would give 300 + 512 = 812.
    CounterWindow field(300, 512, 512);
    EXPECT_EQ(field.value.value(), 512);
    EXPECT_EQ(field.counter->textField()->text(), QStringLiteral("512"));
}

struct Typing {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    std::int64_t from;
    std::int64_t minValue;
    QString typed; // over the whole text
    // The value after the last key; Return must not change it any more.
    std::int64_t expected;
    QString shownWhenDone; // after Return
};

class CounterTyping : public ::testing::TestWithParam<Typing> {};

// The field keeps each key as typed while the value follows every edit that
// reads as a number; Return then shows the value.
TEST_P(CounterTyping, SetsTheValueOnlyForAWholeNumberAndKeepsTheTypedText)
{
    const Typing& typing = GetParam();
    CounterWindow field(typing.from, 1, typing.minValue);
    QLineEdit* text = field.counter->textField();
    text->selectAll();
    if (typing.typed.isEmpty()) {
        QTest::keyClick(text, Qt::Key_Backspace);
        EXPECT_EQ(text->text(), QString());
    }
    // Sends one character per round and compares the text with the prefix typed so far: "1", "10",
    // "100", "1000". This catches a field that rewrites its text while someone types.
    for (qsizetype typedKeys = 1; typedKeys <= typing.typed.size(); ++typedKeys) {
        QTest::keyClicks(text, typing.typed.mid(typedKeys - 1, 1));
        EXPECT_EQ(text->text(), typing.typed.left(typedKeys)) << "after key " << typedKeys;
    }
    EXPECT_EQ(field.value.value(), typing.expected);
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(text->text(), typing.shownWhenDone);
    // Checked a second time because Return may only replace the text, not move the value.
    EXPECT_EQ(field.value.value(), typing.expected);
}

// The value follows the last prefix that reads as a number. In "PastTheLargest" the first 18
// digits give 922337203685477580; the nineteenth would pass the limit by one and is ignored. In
// "BelowTheFloor" the lone "-" changes nothing, then -5 is raised to the floor of 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, CounterTyping,
    ::testing::Values(Typing{"LeadingPlusAndZeros", 10, 0, QStringLiteral("+0042"), 42, QStringLiteral("42")},
                      Typing{"BelowTheFloor", 10, 0, QStringLiteral("-5"), 0, QStringLiteral("0")},
                      // "12" counted before the letter came
                      Typing{"TrailingLetter", 10, 0, QStringLiteral("12a"), 12, QStringLiteral("12")},
                      Typing{"Letters", 10, 0, QStringLiteral("abc"), 10, QStringLiteral("10")},
                      Typing{"Cleared", 10, 0, QString(), 10, QStringLiteral("10")},
                      Typing{"LoneSign", 10, 0, QStringLiteral("-"), 10, QStringLiteral("10")},
                      Typing{"Spaces", 10, 0, QStringLiteral(" 7"), 10, QStringLiteral("10")},
                      Typing{"Largest", 10, 0, QStringLiteral("9223372036854775807"), largest,
                             QStringLiteral("9223372036854775807")},
                      Typing{"PastTheLargest", 10, 0, QStringLiteral("9223372036854775808"), 922337203685477580,
                             QStringLiteral("922337203685477580")},
                      // Each prefix of "1000" lies below the floor until the last key.
                      Typing{"AcrossTheFloor", 1024, 512, QStringLiteral("1000"), 1000, QStringLiteral("1000")},
                      Typing{"UnderTheFloor", 1024, 512, QStringLiteral("1"), 512, QStringLiteral("512")}),
    [](const ::testing::TestParamInfo<Typing>& info) { return std::string(info.param.name); });

TEST(CounterTextField, ChevronsArrowKeysAndTheOwnerReplaceTheTypedTextAtOnce)
{
    CounterWindow field(1024, 100, 512);
    QLineEdit* text = field.counter->textField();
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("1"));
    ASSERT_EQ(text->text(), QStringLiteral("1"));
    // The typed 1 lies below the floor, so the value is 512 while the text still reads "1". The
    // step starts from the value: 512 + 100 = 612.
    test::clickCentre(field.counter->upButton());
    EXPECT_EQ(text->text(), QStringLiteral("612"));

    // The digit lands behind "612", so the replaced text leaves the cursor at its end.
    QTest::keyClicks(text, QStringLiteral("0"));
    ASSERT_EQ(text->text(), QStringLiteral("6120"));
    // The arrow key ignores the chevrons' step of 100: 6120 + 512 = 6632.
    field.press(Qt::Key_Up);
    EXPECT_EQ(text->text(), QStringLiteral("6632"));

    QTest::keyClicks(text, QStringLiteral("9"));
    field.value.set(2048);
    EXPECT_EQ(text->text(), QStringLiteral("2048"));
}

TEST(CounterTextParsing, AcceptsASignAndDigitsWithinTheRangeOnly)
{
    EXPECT_EQ(parseCounterText(u"+0042"), 42);
    // The smallest value has to be read with its sign, because its digits alone are one more than
    // the largest value can hold.
    EXPECT_EQ(parseCounterText(u"-9223372036854775808"), smallest);
    // The text must be a number as a whole. The field arrives at 12 for this input only because it
    // parsed "12" one key earlier.
    EXPECT_EQ(parseCounterText(u"12a"), std::nullopt);
    EXPECT_EQ(parseCounterText(u"+-5"), std::nullopt);
    EXPECT_EQ(parseCounterText(u"+"), std::nullopt);
    EXPECT_EQ(parseCounterText(u""), std::nullopt);
    // One past the largest gives no value; it is not cut down to the limit.
    EXPECT_EQ(parseCounterText(u"9223372036854775808"), std::nullopt);
    EXPECT_EQ(parseCounterText(u"\u0661\u0662"), std::nullopt); // digits of another script
}

TEST(CounterTextField, TextThatIsNoNumberGivesWayToTheValueWhenEditingEnds)
{
    CounterWindow field(10, 1, 0);
    field.type(QStringLiteral("12a"));
    EXPECT_EQ(field.counter->textField()->text(), QStringLiteral("12a"));
    // Moving the focus to the editor ends the editing, with no Return pressed.
    field.focus(field.editor);
    EXPECT_EQ(field.counter->textField()->text(), QStringLiteral("12"));
}

TEST(CounterTextField, ChevronsStepByTheStepAndStopAtTheFloor)
{
    CounterWindow field(700, 512, 0);
    test::clickCentre(field.counter->downButton());
    // 700 - 512 = 188; the next step would reach -324 and stops at the floor of 0.
    EXPECT_EQ(field.value.value(), 188);
    test::clickCentre(field.counter->downButton());
    EXPECT_EQ(field.value.value(), 0);
    test::clickCentre(field.counter->upButton());
    EXPECT_EQ(field.value.value(), 512);
    EXPECT_EQ(field.counter->textField()->text(), QStringLiteral("512"));
    EXPECT_TRUE(field.counter->textField()->hasFocus());
}

// As the counter stands in a form: inside a scroll area, which takes the
// keyboard focus when a click lands on nothing that takes it.
TEST(CounterTextField, AChevronClickInAScrollAreaLeavesTheKeysWithTheField)
{
    // Registers the fonts before the controls are built; the call inside showWindow then does
    // nothing more.
    test::registerKitFonts();
    Binding<std::int64_t> value(1024);
    QScrollArea window;
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    auto* counter = new CounterTextField(value, 512, 0);
    layout->addWidget(counter);
    layout->addStretch();
    window.setWidget(form);
    window.setWidgetResizable(true);
    test::showWindow(window, {300, 200});
    window.activateWindow();
    QLineEdit* text = counter->textField();
    test::clickCentre(text);
    ASSERT_TRUE(text->hasFocus());
    // Takes a character or a Qt::Key and sends it to the window. A key sent to the field directly
    // would arrive even if the click had moved the focus away.
    auto press = [&window](auto key) { QTest::keyClick(window.windowHandle(), key); };
    text->selectAll();
    for (const char digit : {'2', '0', '0', '0'})
        press(digit);
    ASSERT_EQ(value.value(), 2000);

    test::clickCentre(counter->upButton());
    EXPECT_EQ(value.value(), 2512);
    EXPECT_TRUE(text->hasFocus());
    // Reaches the field only if the chevron click left the focus there, and lands at the end of
    // the new text "2512".
    press('9');
    EXPECT_EQ(text->text(), QStringLiteral("25129"));
    press(Qt::Key_Up);
    // 25129 + 512 = 25641. The two steps down below return through 25129 to 24617.
    EXPECT_EQ(value.value(), 25641);

    test::clickCentre(counter->downButton());
    EXPECT_EQ(value.value(), 25129);
    press(Qt::Key_Down);
    EXPECT_EQ(value.value(), 24617);
    EXPECT_EQ(QApplication::focusWidget(), text);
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
    // With a step of 1 and no effective floor, the expected numbers can only come from the arrow
    // keys' own step and floor.
    CounterWindow field(GetParam().from, 1, smallest);
    field.press(GetParam().key);
    EXPECT_EQ(field.value.value(), GetParam().expected);
}

// From 700 a step down would give 188 and stops at 512; from 100 the same key even raises the
// value to 512. From 100 below the largest value, adding 512 would overflow, so the result is the
// largest.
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

    // A negative step turns the direction round, so raising can run past the smallest value and
    // lowering past the largest; both stay at the limit instead of wrapping.
    EXPECT_EQ(counterRaised(smallest, -1), smallest);
    EXPECT_EQ(counterLowered(largest, -1, 0), largest);
}

TEST(CounterTextField, OtherWidgetsKeepTheirArrowKeys)
{
    CounterWindow field(1000, 1, 0);
    field.focus(field.editor);
    QTextCursor start = field.editor->textCursor();
    start.movePosition(QTextCursor::Start);
    // textCursor() hands out a copy, so the moved cursor takes effect only once it is set back.
    field.editor->setTextCursor(start);

    // The editor has the focus, so Down moves from its first line to its second and the counter
    // stays at 1000.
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
    // Puts the cursor behind the "1" without selecting it, so that the 5 is appended and does not
    // replace it.
    field.counter->textField()->end(false);
    field.press(Qt::Key_5);
    EXPECT_EQ(field.counter->textField()->text(), QStringLiteral("15"));
    EXPECT_EQ(field.value.value(), 15);
}

} // namespace
} // namespace quarn::kit
