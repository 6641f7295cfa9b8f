/*
 * Puts the alert through its ways of being answered: plain text, a browsed path, an unchecked
 * password and a password checked off the window thread. PromptFixture shows one alert, records
 * what its actions received and hands it a FakeAccountCheck. That fake blocks its worker until
 * release() is called, so a test can act while a check is pending: it starts the action, waits for
 * calls() to reach 1, does something to the alert, releases, then lets events run. Answers reach
 * the alert through the event loop, so nothing arrives before that last step.
 */
#include "designkit/Controls/QuarnButton.h"
#include "designkit/Controls/QuarnTextfield.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Feedback/QuarnInputAlert.h"
#include "designkit/Feedback/QuarnInputAlertViewPreview.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace quarn::kit {
namespace {

const std::string rightPassword = "s3cret pass";

// An account check that holds each answer until the test releases it, the
// way the real one keeps the user waiting through its failure delay.
class FakeAccountCheck {
public:
    // The returned function keeps a pointer to this object, so the fake has to outlive each call
    // made through it.
    AccountCheck check()
    {
        return [this](const std::string& password) {
            // Counted before the wait, so calls() tells that a check has begun while its answer is
            // still held back.
            ++calls_;
            std::unique_lock lock(mutex_);
            // The predicate keeps a spurious wake-up from letting an answer out, and lets a check
            // that begins after release() go straight through.
            released_.wait(lock, [this] { return open_; });
            return password == rightPassword;
        };
    }
    void release()
    {
        {
            // The flag changes under the lock, or a waiter that had just found it false could miss
            // the notification and sleep on.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }
    int calls() const { return calls_; }

    ~FakeAccountCheck() { release(); }

private:
    // Raised on the checking thread and read on the test's thread without the mutex, hence atomic.
    std::atomic<int> calls_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

// Lets every released check answer and delivers its answer to the window thread.
void settleAccountChecks()
{
    // Call release() first, or this blocks for good on a check that is still held. The workers
    // finish before events are processed, so that their answers are already queued when the next
    // line delivers them.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// One prompt in a shown window, with what its actions received.
struct PromptFixture {
    explicit PromptFixture(QuarnInputAlert::InputType type, bool authenticate = false,
                           std::optional<QString> initialText = std::nullopt)
    {
        QuarnInputAlert::Configuration configuration;
        configuration.title = QStringLiteral("Permissions Required");
        configuration.inputType = type;
        configuration.inputTitle = QStringLiteral("Admin Password");
        configuration.inputPlaceholder = QStringLiteral("Enter password");
        configuration.editTextInitialValue = std::move(initialText);
        configuration.authenticatePassword = authenticate;
        configuration.primaryButtonTitle = QStringLiteral("Continue");
        configuration.secondaryButtonTitle = QStringLiteral("Cancel");
        // The actions write into the fixture through its pointer, so it must stay in place while
        // the alert lives.
        configuration.onPrimaryAction = [this](const QString& value) { accepted.push_back(value); };
        configuration.onCancel = [this] { ++cancels; };
        alert = new QuarnInputAlert(std::move(configuration), accounts.check());
        test::showWindow(*alert);
    }
    // This body runs before the members are destroyed, so the alert goes while the things its
    // actions refer to still exist.
    ~PromptFixture() { delete alert; }

    void type(const QString& text)
    {
        alert->inputModel().modify([&](QuarnTextfieldModel& model) { model.text = text; });
    }
    void pressReturn() { QTest::keyClick(alert->textField()->lineInput(), Qt::Key_Return); }
    const QuarnTextfieldModel& field() const { return alert->inputModel().value(); }

    FakeAccountCheck accounts;
    QuarnInputAlert* alert = nullptr;
    std::vector<QString> accepted;
    int cancels = 0;
};

// One row of the table: the name ends the test's name, and leftInField is the text after the
// attempt, empty once it was accepted.
struct TextCase {
    const char* name;
    QString typed;
    bool accepted;
    QString leftInField;
};

class InputAlertText : public ::testing::TestWithParam<TextCase> {};

TEST_P(InputAlertText, AcceptsOnlyNonBlankTextAsTyped)
{
    const TextCase& check = GetParam();
    // Each route gets a fresh prompt, since an accepted text empties the field and would spoil the
    // second round.
    for (const bool viaReturn : {false, true}) {
        PromptFixture prompt(QuarnInputAlert::TextField{});
        prompt.type(check.typed);
        if (viaReturn)
            prompt.pressReturn();
        else
            test::clickCentre(prompt.alert->primaryButton());

        // The padded word comes through with both its spaces, while three spaces alone are refused
        // and stay in the field with the error shown.
        EXPECT_EQ(prompt.accepted, check.accepted ? std::vector<QString>{check.typed} : std::vector<QString>{});
        EXPECT_EQ(prompt.field().shouldShowError, !check.accepted);
        EXPECT_EQ(prompt.field().text, check.leftInField);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InputAlertText,
                         ::testing::Values(TextCase{"Blank", QStringLiteral("   "), false, QStringLiteral("   ")},
                                           TextCase{"Empty", QString(), false, QString()},
                                           TextCase{"Padded", QStringLiteral(" word "), true, QString()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputAlert, PasswordIsEnteredSecurely)
{
    PromptFixture prompt(QuarnInputAlert::PasswordField{});
    EXPECT_TRUE(prompt.field().isSecure);
    EXPECT_EQ(prompt.alert->textField()->lineInput()->echoMode(), QLineEdit::Password);
}

TEST(InputAlert, UncheckedPasswordIsHandedOverAndKept)
{
    PromptFixture prompt(QuarnInputAlert::PasswordField{});
    prompt.type(QStringLiteral("anything"));
    prompt.pressReturn();
    EXPECT_EQ(prompt.accepted, std::vector<QString>{QStringLiteral("anything")});
    // Unlike plain text or a checked password, an unchecked one stays in the field after it has
    // been handed over.
    EXPECT_EQ(prompt.field().text, QStringLiteral("anything"));
    EXPECT_EQ(prompt.accounts.calls(), 0);
}

TEST(InputAlert, RightPasswordIsCheckedOffTheWindowThreadThenHandedOver)
{
    PromptFixture prompt(QuarnInputAlert::PasswordField{}, true);
    QSignalSpy finished(prompt.alert, &QuarnInputAlert::passwordCheckFinished);
    prompt.type(QString::fromStdString(rightPassword));
    test::clickCentre(prompt.alert->primaryButton());

    // The window keeps handling events while the check waits.
    bool timerRan = false;
    // A zero timer fires on the next pass of the event loop. Had the check run on this thread, the
    // click above would not have returned, as nothing has released it yet.
    QTimer::singleShot(0, prompt.alert, [&] { timerRan = true; });
    QTRY_VERIFY(timerRan);
    ASSERT_TRUE(prompt.alert->isCheckingPassword());
    EXPECT_TRUE(prompt.field().isDisabled);
    EXPECT_FALSE(prompt.alert->textField()->lineInput()->isEnabled());
    EXPECT_FALSE(prompt.alert->primaryButton()->isEnabled());
    EXPECT_FALSE(prompt.alert->secondaryButton()->isEnabled());
    // Disabled controls do not stop this direct call, so the alert itself has to ignore a second
    // action while it is checking.
    prompt.alert->handlePrimaryAction(); // Return while waiting
    // The worker starts in its own time, so the count is polled rather than read once.
    QTRY_COMPARE(prompt.accounts.calls(), 1);
    EXPECT_TRUE(prompt.accepted.empty());

    prompt.accounts.release();
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(prompt.accounts.calls(), 1) << "a second Return started a second check";
    EXPECT_EQ(prompt.accepted, std::vector<QString>{QString::fromStdString(rightPassword)});
    EXPECT_TRUE(prompt.field().text.isEmpty());
    EXPECT_FALSE(prompt.field().isDisabled);
    EXPECT_TRUE(prompt.alert->primaryButton()->isEnabled());
}

TEST(InputAlert, WrongPasswordShowsTheMessageUntilCorrected)
{
    PromptFixture prompt(QuarnInputAlert::PasswordField{}, true);
    // Opened beforehand, so the check answers as soon as it starts and the test need only wait for
    // the signal.
    prompt.accounts.release();
    QSignalSpy finished(prompt.alert, &QuarnInputAlert::passwordCheckFinished);
    prompt.type(QStringLiteral("wrong"));
    prompt.pressReturn();
    ASSERT_TRUE(finished.wait());

    EXPECT_TRUE(prompt.accepted.empty());
    EXPECT_EQ(prompt.field().text, QStringLiteral("wrong"));
    EXPECT_TRUE(prompt.field().shouldShowError);
    EXPECT_EQ(prompt.field().error, QuarnInputAlert::incorrectPasswordMessage);

    // An empty attempt is refused without a check and shows the same message.
    prompt.type(QString());
    prompt.pressReturn();
    EXPECT_EQ(prompt.accounts.calls(), 1);
    EXPECT_FALSE(prompt.alert->isCheckingPassword());
    EXPECT_TRUE(prompt.field().shouldShowError);
    EXPECT_EQ(prompt.field().error, QuarnInputAlert::incorrectPasswordMessage);
}

TEST(InputAlert, AnswerArrivingAfterTheSheetClosedIsDropped)
{
    PromptFixture prompt(QuarnInputAlert::PasswordField{}, true, QStringLiteral("start"));
    prompt.type(QString::fromStdString(rightPassword));
    prompt.pressReturn();
    // The check must be under way before the alert is hidden, or the test would not cover an
    // answer that is still pending.
    QTRY_COMPARE(prompt.accounts.calls(), 1);
    prompt.alert->hide();
    EXPECT_FALSE(prompt.alert->isCheckingPassword());

    // Counts from here on, after the hide, so a signal recorded below could come from the late
    // answer alone.
    QSignalSpy finished(prompt.alert, &QuarnInputAlert::passwordCheckFinished);
    prompt.accounts.release();
    settleAccountChecks();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(prompt.accepted.empty());

    // Shown again, the prompt starts afresh.
    prompt.alert->show();
    EXPECT_EQ(prompt.field().text, QStringLiteral("start"));
    EXPECT_FALSE(prompt.field().shouldShowError);
}

TEST(InputAlert, DeletedDuringTheCheckIsSafe)
{
    FakeAccountCheck accounts;
    bool accepted = false;
    QuarnInputAlert::Configuration configuration;
    configuration.inputType = QuarnInputAlert::PasswordField{};
    configuration.authenticatePassword = true;
    configuration.onPrimaryAction = [&](const QString&) { accepted = true; };
    auto* alert = new QuarnInputAlert(std::move(configuration), accounts.check());
    test::showWindow(*alert);
    alert->inputModel().modify([](QuarnTextfieldModel& model) { model.text = QString::fromStdString(rightPassword); });
    alert->handlePrimaryAction();
    QTRY_COMPARE(accounts.calls(), 1);
    // The worker is still held here, so its answer comes when the alert no longer exists.
    // Releasing and settling give that answer its chance to be delivered before accepted is read.
    delete alert;
    accounts.release();
    settleAccountChecks();
    EXPECT_FALSE(accepted);
}

TEST(InputAlert, CancelEmptiesTheFieldsAndRunsTheAction)
{
    PromptFixture prompt(QuarnInputAlert::TextField{});
    prompt.type(QStringLiteral("draft"));
    // A browse path is set although this prompt takes text: cancelling empties both models,
    // whichever input is in use.
    prompt.alert->browseModel().modify([](QuarnBrowseFieldModel& model) { model.selectedPath = "/Volumes/X"; });
    test::clickCentre(prompt.alert->secondaryButton());
    EXPECT_EQ(prompt.cancels, 1);
    EXPECT_TRUE(prompt.field().text.isEmpty());
    EXPECT_TRUE(prompt.alert->browseModel().value().selectedPath.isEmpty());
    EXPECT_TRUE(prompt.alert->isVisible()) << "closing is the caller's business";
}

TEST(InputAlert, BrowseFieldRequiresAPath)
{
    PromptFixture prompt(QuarnInputAlert::BrowseField{std::nullopt, false});
    EXPECT_EQ(prompt.alert->browseModel().value().title, QStringLiteral("Admin Password"));
    EXPECT_FALSE(prompt.alert->browseModel().value().shouldShowWarning);
    prompt.alert->handlePrimaryAction();
    EXPECT_TRUE(prompt.accepted.empty());
    EXPECT_TRUE(prompt.alert->browseModel().value().shouldShowError);
    EXPECT_EQ(prompt.alert->browseModel().value().error, QStringLiteral("This field is required."));

    prompt.alert->browseModel().modify([](QuarnBrowseFieldModel& model) { model.selectedPath = " /Volumes/X "; });
    prompt.alert->handlePrimaryAction();
    // Surrounding spaces in a path are kept when it is handed over, just as they are in plain
    // text.
    EXPECT_EQ(prompt.accepted, std::vector<QString>{QStringLiteral(" /Volumes/X ")});
    EXPECT_TRUE(prompt.alert->browseModel().value().selectedPath.isEmpty());
}

TEST(InputAlert, SheetFollowsTheCallersBinding)
{
    QWidget host;
    test::showWindow(host, {700, 600});
    // The flag works both ways: setting it shows or hides the alert, and a dismissal inside the
    // alert writes false back into it.
    Binding<bool> isPresented(false);
    int dismissals = 0;
    QuarnInputAlert::Configuration configuration;
    configuration.editTextInitialValue = QStringLiteral("initial");
    auto* alert = new QuarnInputAlert(std::move(configuration), FakeAccountCheck().check());
    quarnInputAlert(&host, isPresented, alert, [&] { ++dismissals; });
    EXPECT_FALSE(alert->isVisible());

    isPresented.set(true);
    EXPECT_TRUE(alert->isVisible());
    alert->inputModel().modify([](QuarnTextfieldModel& model) { model.text = QStringLiteral("changed"); });
    isPresented.set(false);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(dismissals, 1);

    isPresented.set(true);
    EXPECT_EQ(alert->inputModel().value().text, QStringLiteral("initial"));

    // Escape typed in its field dismisses it as the caller would.
    alert->textField()->lineInput()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(alert->window()->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(isPresented.value());
    EXPECT_EQ(dismissals, 2);
    isPresented.set(true);
    EXPECT_TRUE(alert->isVisible());
    isPresented.set(false);
}

} // namespace
} // namespace quarn::kit

namespace quarn::kit {
namespace {

TEST(InputAlert, CentredInAWiderColumnGetsItsWholeHeight)
{
    QuarnInputAlert::Configuration configuration;
    configuration.title = QStringLiteral("Save Template");
    configuration.subtitle = QStringLiteral("Do you want to save the filters, the columns and the plugins chosen "
                                            "so far as a new template for the cases to come?");
    configuration.inputType = QuarnInputAlert::TextField{};
    configuration.isMultiline = true;
    configuration.primaryButtonTitle = QStringLiteral("Save");
    configuration.secondaryButtonTitle = QStringLiteral("Cancel");
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* alert = new QuarnInputAlert(std::move(configuration));
    // With an alignment set, the layout gives the alert no more than its preferred width instead
    // of the column's 1000, so its wrapped text needs the height that belongs to that narrower
    // width.
    layout->addWidget(alert, 0, Qt::AlignHCenter);
    layout->addStretch();
    test::showWindow(column, {1000, 900});

    QuarnTextfield* field = alert->textField();
    EXPECT_GE(field->height(), field->minimumSizeHint().height()) << "the multi-line box is cut";
    for (QLabel* label : alert->findChildren<QLabel*>()) {
        // heightForWidth has a meaning for wrapped labels alone, and a hidden label need not have
        // been laid out.
        if (label->wordWrap() && label->isVisible()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
}

TEST(InputAlertViewPreview, PasswordPromptsAreSecureAndTheirSymbolsDrawn)
{
    QuarnInputAlertViewPreview preview;
    const QList<QuarnInputAlert*> prompts = preview.prompts();
    ASSERT_EQ(prompts.size(), 3);
    EXPECT_FALSE(prompts[0]->inputModel().value().isSecure);
    EXPECT_TRUE(prompts[0]->inputModel().value().isMultiline);
    for (QuarnInputAlert* prompt : {prompts[1], prompts[2]}) {
        EXPECT_TRUE(prompt->inputModel().value().isSecure);
        EXPECT_EQ(prompt->textField()->lineInput()->echoMode(), QLineEdit::Password);
    }
    const QList<StyledTextLabel*> styled = prompts[1]->findChildren<StyledTextLabel*>();
    ASSERT_EQ(styled.size(), 1);
    EXPECT_EQ(styled[0]->plainText(), QStringLiteral("You must enable Full Disk Access to proceed."));
    // Assets without a symbol name are passed over. For the others the SVG must be present in the
    // resources, or there would be no picture behind the name.
    for (const QuarnAsset* asset : preview.findChildren<QuarnAsset*>())
        if (const QString name = symbolName(*asset); !name.isEmpty()) {
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/quarn/symbols/%1.svg").arg(name))) << name.toStdString();
        }
}

} // namespace
} // namespace quarn::kit
