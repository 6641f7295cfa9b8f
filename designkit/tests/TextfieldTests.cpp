/*
 * Checks the text field at three levels. The model is tested alone for validation and error state,
 * then through a field in a window for typing, masking, submitting, errors and help, and last by
 * the contrast of its drawn pixels when disabled. In the window tests the field and the test share
 * one model binding: key presses and clicks are read back from the model, and changes made with
 * modify are read back from the field's widgets.
 */
#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/QuarnTextfield.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QGridLayout>
#include <QVBoxLayout>
#include <cstdio>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// One row of the validation table. The name becomes the test's suffix, so it must be unique and
// made of letters and digits.
struct ValidationCase {
    const char* name;
    bool isRequired;
    QString text;
    bool valid;
};

class TextfieldValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(TextfieldValidation, RequiredFieldMustNotBeBlank)
{
    const ValidationCase& check = GetParam();
    QuarnTextfieldModel model;
    model.isRequired = check.isRequired;
    model.text = check.text;
    model.error = QStringLiteral("Enter a value");
    model.shouldShowError = true; // shown before: validation hides it first

    // The result and the error flag are always opposites. Required text of three spaces gives
    // false and shows the error; the optional field with two spaces gives true and hides it,
    // although the flag was set before the call.
    EXPECT_EQ(model.validateInput(), check.valid);
    EXPECT_EQ(model.shouldShowError, !check.valid);
    EXPECT_EQ(model.text, check.text) << "validation leaves the text alone";
    EXPECT_EQ(model.error, QStringLiteral("Enter a value"));
}

// Blank means nothing but whitespace, tabs and line breaks included. One letter between spaces is
// enough for a required field, and an optional field passes with any of these.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextfieldValidation,
    ::testing::Values(ValidationCase{"RequiredEmpty", true, QString(), false},
                      ValidationCase{"RequiredSpaces", true, QStringLiteral("   "), false},
                      ValidationCase{"RequiredTabsAndNewlines", true, QStringLiteral(" \t\n\r "), false},
                      ValidationCase{"RequiredLetterBetweenSpaces", true, QStringLiteral("  a  "), true},
                      ValidationCase{"OptionalEmpty", false, QString(), true},
                      ValidationCase{"OptionalSpaces", false, QStringLiteral("  "), true}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// The flag and the message are stored independently: false still replaces the message, and true
// accepts an empty one.
TEST(QuarnTextfieldModel, SetErrorIfNeededStoresTheMessageEitherWay)
{
    QuarnTextfieldModel model;
    model.shouldShowError = true;
    model.setErrorIfNeeded(false, QStringLiteral("Name taken"));
    EXPECT_FALSE(model.shouldShowError);
    EXPECT_EQ(model.error, QStringLiteral("Name taken"));
    model.setErrorIfNeeded(true, QString());
    EXPECT_TRUE(model.shouldShowError);
    EXPECT_EQ(model.error, QString());
}

// A text field over its model in a window of its own.
struct TextfieldWindow : test::BoundControlWindow<QuarnTextfield, QuarnTextfieldModel> {
    explicit TextfieldWindow(QuarnTextfieldModel initial)
        : BoundControlWindow(std::move(initial), {420, 320})
        , field(control)
    {
    }

    QuarnTextfield* field;
};

// Starting point for several tests, which override single fields. It is required, secure and has
// help text, so the mark, the toggle and the info icon all have a reason to show.
QuarnTextfieldModel secureModel()
{
    QuarnTextfieldModel model;
    model.title = QStringLiteral("Password");
    model.placeholder = QStringLiteral("Enter your password");
    model.isRequired = true;
    model.isSecure = true;
    model.userInfo = QStringLiteral("Keep it secret.");
    return model;
}

TEST(QuarnTextfield, SecureEntryMasksUntilTheEyeToggles)
{
    TextfieldWindow secure(secureModel());
    // The same line edit is kept through the whole test. Toggling changes its echo mode and not
    // the widget, which is why the typed text survives.
    QLineEdit* input = secure.field->lineInput();
    QTest::keyClicks(input, QStringLiteral("s3cret"));
    EXPECT_EQ(secure.model.value().text, QStringLiteral("s3cret"));
    EXPECT_EQ(input->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(secure.field->passwordToggle()->isVisible());
    EXPECT_EQ(symbolName(*secure.field->passwordToggle()->asset()), QStringLiteral("eye"));

    ::testing::internal::CaptureStdout();
    test::clickCentre(secure.field->passwordToggle());
    std::fflush(stdout);
    // An exact match, so one click must print this line once and nothing else may reach standard
    // output in between.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "eye clicked\n");
    EXPECT_TRUE(secure.model.value().showPassword);
    EXPECT_EQ(input->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(input->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(symbolName(*secure.field->passwordToggle()->asset()), QStringLiteral("eye.slash"));

    test::clickCentre(secure.field->passwordToggle());
    EXPECT_FALSE(secure.model.value().showPassword);
    EXPECT_EQ(input->echoMode(), QLineEdit::Password);
    EXPECT_EQ(symbolName(*secure.field->passwordToggle()->asset()), QStringLiteral("eye"));
}

TEST(QuarnTextfield, PlainFieldHasNoToggleAndShowsItsCaption)
{
    // Apart from the title, the model keeps its defaults: not required, not secure and without
    // help text. That is why the mark, the toggle and the icon are all hidden.
    QuarnTextfieldModel model;
    model.title = QStringLiteral("Username");
    TextfieldWindow plain(model);
    EXPECT_FALSE(plain.field->passwordToggle()->isVisible());
    EXPECT_FALSE(plain.field->caption()->requiredMark()->isVisible());
    EXPECT_FALSE(plain.field->infoButton()->isVisible());
    EXPECT_EQ(plain.field->caption()->titleLabel()->text(), QStringLiteral("Username"));
    EXPECT_EQ(plain.field->lineBox()->height(), 36);
}

TEST(QuarnTextfield, ReturnRunsTheSubmitActionTheModelHoldsThen)
{
    TextfieldWindow field(QuarnTextfieldModel{});
    std::vector<int> submitted;
    // The action is set after the field was built and replaced between the two key presses. The
    // field therefore has to look it up in the model at each press; one kept from the first press
    // would give 1, 1 instead of 1, 2.
    field.model.modify([&](QuarnTextfieldModel& model) { model.onSubmit = [&] { submitted.push_back(1); }; });
    QTest::keyClick(field.field->lineInput(), Qt::Key_Return);
    field.model.modify([&](QuarnTextfieldModel& model) { model.onSubmit = [&] { submitted.push_back(2); }; });
    QTest::keyClick(field.field->lineInput(), Qt::Key_Return);
    EXPECT_EQ(submitted, (std::vector<int>{1, 2}));
}

TEST(QuarnTextfield, ErrorLineKeepsItsHeightAndOutlineTurnsRed)
{
    QuarnTextfieldModel model;
    model.isRequired = true;
    TextfieldWindow field(model);
    // Measured before any error exists. The line takes up its height from the start and is hidden
    // by a fully transparent text colour, so showing an error does not shift what lies below.
    const int hiddenHeight = field.field->errorLine()->height();
    EXPECT_GT(hiddenHeight, 0);
    EXPECT_EQ(field.field->errorLine()->palette().color(QPalette::WindowText).alpha(), 0);

    // A failed check shows whatever the error holds, the empty text too.
    const bool valid = field.model.modify([](QuarnTextfieldModel& text) { return text.validateInput(); });
    // modify hands back what the callback returns, so the outcome of the check arrives here while
    // the binding passes the changed model on to the field.
    EXPECT_FALSE(valid);
    EXPECT_TRUE(field.field->lineBox()->showsError());
    EXPECT_EQ(field.field->lineBox()->outlineColor(), Color::appRed());
    EXPECT_EQ(field.field->errorLine()->height(), hiddenHeight);

    field.model.modify([](QuarnTextfieldModel& text) { text.setErrorIfNeeded(true, QStringLiteral("Required")); });
    EXPECT_EQ(field.field->errorLine()->text(), QStringLiteral("Required"));
    EXPECT_EQ(field.field->errorLine()->palette().color(QPalette::WindowText), formFieldRed().resolved());
    EXPECT_EQ(field.field->errorLine()->height(), hiddenHeight);

    // The typed letter would satisfy the required check, but the flag changes only when the model
    // is validated or given an error again.
    QTest::keyClicks(field.field->lineInput(), QStringLiteral("x"));
    EXPECT_TRUE(field.model.value().shouldShowError) << "typing does not clear the error";
}

TEST(QuarnTextfield, MultilineWinsOverSecureAndReturnMakesANewLine)
{
    QuarnTextfieldModel model = secureModel();
    // The model stays secure as well, so the test shows which flag wins: the editor replaces the
    // line input, and the toggle goes with it.
    model.isMultiline = true;
    // Declared before the window, so the reference held by the action stays valid as long as the
    // field can call it.
    bool submitted = false;
    model.onSubmit = [&submitted] { submitted = true; };
    TextfieldWindow field(model);
    EXPECT_TRUE(field.field->editor()->isVisible());
    EXPECT_FALSE(field.field->lineInput()->isVisible());
    EXPECT_FALSE(field.field->passwordToggle()->isVisible());
    EXPECT_EQ(field.field->editorBox()->height(), 108 + 16);

    QTest::keyClicks(field.field->editor(), QStringLiteral("one"));
    QTest::keyClick(field.field->editor(), Qt::Key_Return);
    QTest::keyClicks(field.field->editor(), QStringLiteral("two"));
    EXPECT_EQ(field.model.value().text, QStringLiteral("one\ntwo"));
    // Return went into the text as a line break, so it must not have run the action as it does in
    // a one-line field.
    EXPECT_FALSE(submitted);
}

TEST(QuarnTextfield, DisabledFieldRefusesEditsButItsInfoAndToggleWork)
{
    QuarnTextfieldModel model = secureModel();
    model.isDisabled = true;
    model.text = QStringLiteral("kept");
    TextfieldWindow field(model);
    // The input itself is disabled, not the whole field, since a disabled parent would also
    // disable the toggle and the info button.
    EXPECT_FALSE(field.field->lineInput()->isEnabled());
    // Qt drops key events sent to a disabled widget, so the model keeps its text.
    QTest::keyClicks(field.field->lineInput(), QStringLiteral("more"));
    EXPECT_EQ(field.model.value().text, QStringLiteral("kept"));

    test::clickCentre(field.field->passwordToggle());
    EXPECT_TRUE(field.model.value().showPassword);

    ASSERT_TRUE(field.field->infoButton()->isVisible());
    EXPECT_FALSE(field.field->shouldShowUserInfo());
    test::clickCentre(field.field->infoButton());
    EXPECT_TRUE(field.field->shouldShowUserInfo());
    // Ends the test if there is no popover, because the next lines dereference it.
    ASSERT_NE(field.field->userInfoPopover(), nullptr);
    EXPECT_TRUE(field.field->userInfoPopover()->isVisible());
    EXPECT_EQ(field.field->userInfoPopover()->width(), 450);
    EXPECT_NE(field.field->userInfoPopover()->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(field.field->userInfoPopover()->findChild<QLabel*>()->text(), QStringLiteral("Keep it secret."));
    // Closing the popover directly, not through the icon, must also reset the field's own flag.
    field.field->userInfoPopover()->close();
    EXPECT_FALSE(field.field->shouldShowUserInfo());
}

// Near the corner of the screen the help opens before its icon and stays on the screen.
TEST(QuarnTextfield, HelpPopoverStaysOnTheScreen)
{
    TextfieldWindow field(secureModel());
    const QRect screen = field.window.screen()->availableGeometry();
    // Lines the window's right edge up with the screen's and pushes its lower half below the
    // bottom. On a 1920 by 1080 area at 0,0, a 420 by 320 window goes to 1500,920. The popover is
    // 450 wide, more than the window, so it has to find room further left.
    field.window.move(screen.x() + screen.width() - field.window.width(),
                      screen.y() + screen.height() - field.window.height() / 2);
    test::clickCentre(field.field->infoButton());
    ASSERT_NE(field.field->userInfoPopover(), nullptr);
    const QRect popover = field.field->userInfoPopover()->frameGeometry();
    // Mapped to global coordinates, since the frame geometry of a popover with its own window is
    // global too.
    const QRect icon(field.field->infoButton()->mapToGlobal(QPoint()), field.field->infoButton()->size());
    EXPECT_TRUE(screen.contains(popover)) << popover.x() << "," << popover.y() << " " << popover.width() << "x"
                                          << popover.height();
    EXPECT_LE(popover.right(), icon.left()) << "before the icon, which stays in sight";
    field.field->userInfoPopover()->close();
}

TEST(QuarnTextfield, EmptyHelpTextStillShowsTheInfoIcon)
{
    QuarnTextfieldModel model;
    // Setting an empty text is not the same as leaving userInfo unset: the plain field above sets
    // none and shows no icon.
    model.userInfo = QString();
    TextfieldWindow field(model);
    EXPECT_TRUE(field.field->infoButton()->isVisible());
}

// A disabled field beside an enabled one: one-line with text, one-line empty
// (its placeholder showing) and multi-line. Measured from the drawn pixels,
// the disabled text and placeholder are fainter than the enabled ones and
// still at 3:1 or more against what lies behind the field.
class DisabledTextfieldLook : public test::SchemeTest {};

TEST_P(DisabledTextfieldLook, IsFainterButLegible)
{
    // The values are also the grid rows: text 0, placeholder 1, multiline 2.
    enum class Content { text, placeholder, multiline };
    // Held by pointer because the vector grows to six entries. Moving its storage then leaves the
    // bindings that earlier fields were given at their addresses.
    std::vector<std::unique_ptr<Binding<QuarnTextfieldModel>>> models; // outlive the fields
    QWidget window;
    auto* grid = new QGridLayout(&window);
    // Builds one field from its own model and places it by content and state, enabled in column 0
    // and disabled in column 1. The grid hands the field to window, which deletes it.
    auto add = [&](Content content, bool isDisabled) {
        QuarnTextfieldModel model = secureModel();
        model.title = isDisabled ? QStringLiteral("Disabled") : QStringLiteral("Enabled");
        model.placeholder = QStringLiteral("Enter your serial number");
        model.text = content == Content::placeholder ? QString() : QStringLiteral("Serial Number");
        model.showPassword = true; // the text in clear beside the toggle
        model.isMultiline = content == Content::multiline;
        model.isDisabled = isDisabled;
        models.push_back(std::make_unique<Binding<QuarnTextfieldModel>>(model));
        auto* field = new QuarnTextfield(*models.back());
        grid->addWidget(field, static_cast<int>(content), isDisabled ? 1 : 0, Qt::AlignTop);
        return field;
    };
    std::vector<std::pair<Content, std::pair<QuarnTextfield*, QuarnTextfield*>>> rows;
    for (const Content content : {Content::text, Content::placeholder, Content::multiline}) {
        QuarnTextfield* enabled = add(content, false);
        rows.push_back({content, {enabled, add(content, true)}});
    }
    test::showWindow(window, {640, 460});
    // One picture serves all six fields, so enabled and disabled are compared under the same
    // conditions.
    const QImage shot = test::snapshot(window);
    keepScreenshot(shot, "QuarnTextfield-disabled");

    const QColor behind = window.palette().color(QPalette::Window);
    // Gives a widget's rectangle in the window's coordinates, which are used directly as pixel
    // positions in the picture.
    const auto area = [&](const QWidget* part) { return QRect(part->mapTo(&window, QPoint()), part->size()); };
    for (const auto& [rowContent, pair] : rows) {
        const Content content = rowContent; // the lambda below captures it
        const auto [enabled, disabled] = pair;
        SCOPED_TRACE(content == Content::text ? "text" : content == Content::placeholder ? "placeholder" : "multi-line");
        const auto input = [&](const QuarnTextfield* field) {
            // The cast gives both branches a common type, as pointers to the two editor classes do
            // not convert to each other.
            return content == Content::multiline ? static_cast<QWidget*>(field->editor()) : field->lineInput();
        };
        // The contrasts below are measured against the window's colour, which is right only if the
        // input paints no background. A fill would make them meaningless, so the test stops here.
        ASSERT_TRUE(test::sameColor(shot.pixelColor(area(input(disabled)).topLeft()), behind, 2)) << "the input has no fill";
        const double enabledContrast = test::strongestContrast(shot, area(input(enabled)), behind);
        const double disabledContrast = test::strongestContrast(shot, area(input(disabled)), behind);
        // Two separate limits: with 12 for the enabled text, a disabled 4 passes both, 12 fails
        // the first and 2.5 fails the second.
        EXPECT_LT(disabledContrast, enabledContrast) << "fainter when disabled";
        EXPECT_GE(disabledContrast, 3.0) << "legible when disabled";

        // Title, outline and toggle are looked for in the same colours on both fields, so
        // disabling may fade the input's text but not these.
        for (const QuarnTextfield* field : {enabled, disabled}) {
            EXPECT_TRUE(test::containsColor(shot, Color::textPrimary().resolved(), area(field->caption()->titleLabel()), 40))
                << "title";
            const FieldBox* box = content == Content::multiline ? field->editorBox() : field->lineBox();
            EXPECT_TRUE(test::containsColor(shot, Color::strokeColor().resolved(), area(box), 12)) << "outline";
            // The multi-line field hides its toggle even when secure, so there is nothing to look
            // for in that row.
            if (content != Content::multiline) {
                EXPECT_TRUE(test::containsColor(shot, SystemColor::gray().resolved(), area(field->passwordToggle()), 40))
                    << "toggle";
            }
        }
    }
}

// Runs the whole comparison once in each scheme, since contrast that holds on a light background
// may fail on a dark one.
INSTANTIATE_TEST_SUITE_P(Schemes, DisabledTextfieldLook, ::testing::Values(test::Scheme::light, test::Scheme::dark),
                         test::schemeName);

} // namespace
} // namespace quarn::kit
