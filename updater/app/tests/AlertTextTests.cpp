// Messages an alert quotes from a drive's name, a tool or a server: ordinary
// text in any script is shown whole, every line and every character of it,
// on the smallest screen the users have, the buttons below it; a message
// taller than the screen scrolls, and text Qt lays out slowly costs the alert
// no more than plain text.

#include "updater/app/QUARNVESKUpdaterApp.h"
#include "updater/app/Views/Alert.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/Views/ViewStyle.h"
#include "updater/app/tests/AlertSight.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "updater/core/AppState.h"
#include "updater/core/Utils/InstanceLock.h"
#include "designkit/QuarnDesignKit.h"
#include "designkit/Theme/BoundedText.h"
#include "testing/ParagraphBound.h"
#include "testing/ShapedText.h"
#include "testing/SmallScreen.h"
#include "testing/TextSamples.h"
#include "testing/ThaanaFallback.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextDocument>

#include <iostream>
#include <memory>
#include <vector>

namespace quarn::updater::views {
namespace {

using testing::expectInSight;
using testing::expectShownWhole;
using testing::settle;

// The buttons of the alert that confirms a drive.
std::vector<AlertButton> confirmationButtons()
{
    return {{QStringLiteral("Cancel"), QMessageBox::RejectRole, {}},
            {QStringLiteral("Use This Drive"), QMessageBox::DestructiveRole, {}}};
}

// A window an alert about a drive is opened over, on a screen of 1024 × 768,
// in the kit's faces, as in the application.
class AlertOverWindow {
protected:
    AlertOverWindow()
    {
        kit::QuarnDesignKit::initlize();
        screen.place(window);
        window.resize(600, 400);
        window.show();
    }

    // An alert with `message`, made and opened.
    std::unique_ptr<QDialog> open(const QString& message, const QString& title = QStringLiteral("Confirm Target Drive"),
                                  const std::vector<AlertButton>& buttons = confirmationButtons())
    {
        std::unique_ptr<QDialog> box(makeAlert(&window, title, message, buttons).dialog);
        box->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        settle(*box);
        EXPECT_EQ(box->screen(), screen.screen()) << "the alert is shown on its window's screen";
        return box;
    }

    static QString shownMessage(const QDialog& box)
    {
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        return label == nullptr ? QString() : label->text();
    }

    quarn::testing::SmallScreen screen;
    QWidget window;
};

// Messages of the updater's own alerts: the recovery confirmation, whose
// paragraphs are set apart by blank lines, and the lock file's alert naming a
// path of 150 characters with a folder name no line holds.
std::vector<quarn::testing::TextSample> updaterMessages()
{
    AppState appState;
    appState.setPendingRecoveryDrive(testing::blankDrive());
    const QString folder = quarn::testing::repeatedTo(QStringLiteral("QUARN_TESSEL_Sandbox_"), 111).first(111);
    const QString lockFile = QStringLiteral("/private/tmp/") + folder + QStringLiteral("/QUARN_TESSEL_Updater.lock");
    return {
        {"recoveryConfirmation", recoveryConfirmationMessage(appState)},
        {"lockFileOfALongPath",
         UnusableLockAlertText::message(InstanceLockError(lockFile.toStdString(), "it is a named pipe, not a regular file"))},
    };
}

// The updater's alerts, from the shortest to one of more lines than the
// screen holds.
struct UpdaterAlert {
    const char* name;
    QString title;
    QString message;
    std::vector<AlertButton> buttons;
    friend void PrintTo(const UpdaterAlert& alert, std::ostream* out) { *out << alert.name; }
};

std::vector<UpdaterAlert> updaterAlerts()
{
    AppState appState;
    appState.setPendingRecoveryDrive(testing::drive("Trip Drive", "S6WXNS0T123456", "/dev/disk6", 1'000'204'886'016ULL));
    const InstanceLockError lockFailure("/private/tmp/QUARN_TESSEL_Updater.lock", "it is a named pipe, not a regular file");
    const std::vector<AlertButton> ok{{QStringLiteral("OK"), QMessageBox::RejectRole, {}}};
    const std::vector<AlertButton> quit{{QStringLiteral("Quit"), QMessageBox::RejectRole, {}}};
    return {
        {"short", AlertText::cacheClearedTitle, AlertText::cacheClearedMessage, ok},
        {"eraseConfirmation", AlertText::eraseTitle, AlertText::eraseMessage,
         {{QStringLiteral("Cancel"), QMessageBox::RejectRole, {}},
          {QStringLiteral("Erase and Update"), QMessageBox::DestructiveRole, {}}}},
        {"recoveryConfirmation", AlertText::confirmDriveTitle, recoveryConfirmationMessage(appState),
         confirmationButtons()},
        {"anotherUpdater", AnotherUpdaterAlertText::title, AnotherUpdaterAlertText::message, quit},
        {"unusableLock", UnusableLockAlertText::title, UnusableLockAlertText::message(lockFailure), quit},
        {"twoHundredLines", QStringLiteral("Log"), testing::logTallerThanTheScreen(), ok},
    };
}

class AlertFace : public ::testing::TestWithParam<UpdaterAlert>, protected AlertOverWindow {};

// An alert draws its title, its message and its buttons in the kit's face,
// the message at the alert's own size, and shows its message whole in it.
TEST_P(AlertFace, DrawsItsMessageInTheKitsFaceAtTheAlertsSize)
{
    const UpdaterAlert& alert = GetParam();
    const std::unique_ptr<QDialog> box = open(alert.message, alert.title, alert.buttons);
    const QFontInfo face = box->fontInfo();
    EXPECT_EQ(face.family(), QStringLiteral("Poppins"));
    box->grab(); // paints it
    // Every text in sight: the title, the message and the buttons.
    for (const QWidget* drawn : box->findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(drawn);
        const auto* button = qobject_cast<const QAbstractButton*>(drawn);
        const QString text = label != nullptr ? label->text() : button != nullptr ? button->text() : QString();
        if (drawn->isVisibleTo(box.get()) && !text.isEmpty()) {
            EXPECT_EQ(drawn->fontInfo().family(), face.family()) << "\"" << text.left(40).toStdString() << '"';
        }
    }
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->fontInfo().pixelSize(), face.pixelSize());
    const auto* document = label->findChild<QTextDocument*>();
    ASSERT_NE(document, nullptr) << "the label paints its text through a document";
    const QFontInfo drawnIn(document->defaultFont());
    EXPECT_EQ(drawnIn.family(), face.family());
    EXPECT_EQ(drawnIn.pixelSize(), face.pixelSize());
    expectShownWhole(*box, alert.message);
}

INSTANTIATE_TEST_SUITE_P(Updater, AlertFace, ::testing::ValuesIn(updaterAlerts()),
                         [](const auto& info) { return std::string(info.param.name); });

class AlertOfAnotherFont : public ::testing::Test, protected AlertOverWindow {};

// Given another font once it is open, the message is measured in it and its
// area takes its new size: every line is still shown.
TEST_F(AlertOfAnotherFont, ShowsItsMessageWholeInTheNewFont)
{
    const QString message = QStringLiteral("Are you sure?");
    const std::unique_ptr<QDialog> box = open(message);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    const QSize before = label->size();
    label->setFont(systemFont(16, Weight::semibold));
    settle(*box);
    EXPECT_GT(label->width(), before.width());
    expectShownWhole(*box, message);
}

class OrdinaryAlertMessage : public ::testing::TestWithParam<quarn::testing::TextSample>, protected AlertOverWindow {};

// Prose in any script, Thaana among them, messages with emoji through them
// and the updater's own messages are shown whole.
TEST_P(OrdinaryAlertMessage, IsShownWhole)
{
    quarn::testing::sayWhetherThaanaFallbackIsNameless();
    const std::unique_ptr<QDialog> box = open(GetParam().text);
    expectShownWhole(*box, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Alerts, OrdinaryAlertMessage, ::testing::ValuesIn(quarn::testing::ordinaryTexts()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Thaana, OrdinaryAlertMessage, ::testing::ValuesIn(quarn::testing::thaanaTexts()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Updater, OrdinaryAlertMessage, ::testing::ValuesIn(updaterMessages()),
                         [](const auto& info) { return std::string(info.param.name); });

// An alert's message quoting a drive's name or a path that would push or
// cut its own sentences, and those sentences.
struct QuotingMessage {
    const char* name;
    QString message;
    QStringList sentences;
    friend void PrintTo(const QuotingMessage& quoting, std::ostream* out) { *out << quoting.name; }
};

std::vector<QuotingMessage> quotingMessages()
{
    const QString partitions =
        QStringLiteral("\" (1 TB) does not have the expected QUARN VESK partitions (SONOMA, LIVE, QUARN Tessel Data).");
    const QStringList warning{partitions,
                              QStringLiteral("All data on this drive will be erased and replaced with a fresh QUARN VESK image."),
                              QStringLiteral("Are you sure this is the correct drive?")};
    const auto confirmation = [](const QString& name) {
        AppState appState;
        appState.setPendingRecoveryDrive(testing::drive(name.toStdString(), "S6WXNS0T123456", "/dev/disk6", 1'000'204'886'016ULL));
        return recoveryConfirmationMessage(appState);
    };
    const QStringList whatToDo{
        QStringLiteral("The lock makes sure that only one update runs on this Mac at a time, so this updater quits when "
                       "you close this alert, without changing anything."),
        QStringLiteral("Once the file or its folder is put right, start the updater again.")};
    const auto lockMessage = [](const QString& folder, const QString& reason) {
        const QString lockFile = folder + QStringLiteral("/QUARN_TESSEL_Updater.lock");
        return UnusableLockAlertText::message(InstanceLockError(lockFile.toStdString(), reason.arg(folder).toStdString()));
    };
    // A path of 2 030 characters, as deep as a Mac's paths go.
    const QString deepFolder = QStringLiteral("/private/tmp/")
                               + quarn::testing::repeatedTo(QStringLiteral("QUARN_TESSEL_Sandbox_/"), 1991).first(1991);
    const QString folderOfSixtyLines = QStringLiteral("/private/tmp/Trip") + QString(60, '\n') + QStringLiteral("Drive");
    const QString flagDE = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    return {
        {"driveNamedWithFlags", confirmation("Trip " + flagDE.repeated(kit::shownPictureClusters + 4)), warning},
        {"driveNameOfSixtyLines", confirmation("Trip" + QString(60, '\n') + "Drive"), warning},
        {"driveNameOfAPage", confirmation(QString(kit::paragraphTextBound, 'x')), warning},
        {"lockFileOfAVeryLongPath", lockMessage(deepFolder, QStringLiteral("it is a named pipe, not a regular file")),
         whatToDo},
        {"lockFolderOfSixtyLines", lockMessage(folderOfSixtyLines, QStringLiteral("its folder %1 cannot be made: Not a directory")),
         whatToDo},
    };
}

class QuotingAlert : public ::testing::TestWithParam<QuotingMessage>, protected AlertOverWindow {};

// Whatever the alert quotes, the sentences the user must read before the
// buttons are shown whole, on the screen, above them.
TEST_P(QuotingAlert, ShowsItsOwnSentencesWholeAboveItsButtons)
{
    const std::unique_ptr<QDialog> box = open(GetParam().message);
    box->grab(); // paints it
    for (const QString& sentence : GetParam().sentences)
        expectInSight(*box, sentence);
}

INSTANTIATE_TEST_SUITE_P(Alerts, QuotingAlert, ::testing::ValuesIn(quotingMessages()),
                         [](const auto& info) { return std::string(info.param.name); });

class TallAlert : public ::testing::Test, protected AlertOverWindow {};

// A message of more lines than the screen holds scrolls inside the alert,
// which stays on the screen with its buttons, and every line can be reached.
TEST_F(TallAlert, ScrollsItsMessageAboveButtonsOnTheScreen)
{
    const QString message = testing::logTallerThanTheScreen();
    ASSERT_LE(message.size(), kit::paragraphTextBound) << "the alert shows it whole";
    const std::unique_ptr<QDialog> box = open(message);
    expectShownWhole(*box, message);
}

class FirstAlert : public ::testing::Test, protected AlertOverWindow {};

// The first alert quoting a line in forty scripts lays the message out a few
// times: to measure it, and as its selectable text is drawn; a message box
// left to size its own label lays it out some eighty times.
TEST_F(FirstAlert, LaysAMessageInFortyScriptsOutAFewTimes)
{
    const QString line = quarn::testing::fortyScriptLine();
    // The first alert of a program also loads its fonts and styles.
    open(QStringLiteral("The drive could not be erased."));
    std::unique_ptr<QDialog> box;
    const std::uint64_t shaped = quarn::testing::charactersShapedIn([&] { box = open(line); });
    EXPECT_EQ(shownMessage(*box), line);
    // Each layout shapes each character once, a surrogate pair as one; the
    // title and the button are a few dozen more.
    const double layouts = static_cast<double>(shaped) / static_cast<double>(line.toUcs4().size());
    std::cout << "the alert laid its message out " << layouts << " times\n";
    constexpr double fewLayouts = 10;
    EXPECT_LE(layouts, fewLayouts);
}

class CostlyAlertMessage : public ::testing::TestWithParam<quarn::testing::CostlyText>, protected AlertOverWindow {};

// Characters no font covers, Tibetan stacks or keycaps in a drive's name: the
// alert shows the most of them a paragraph shows, laying out about as much
// text as for a message of as many plain letters.
TEST_P(CostlyAlertMessage, LaysOutAboutAsMuchAsLettersAsManyAsAParagraphShows)
{
    const QString costly = GetParam().text();
    // Letters as unbroken as the costly text, which the box wraps where it can.
    const QString plain = quarn::testing::lettersAsManyAsShownOf(GetParam());
    // The first alert of a program also loads its fonts and styles.
    open(plain);
    const std::uint64_t plainShaped = quarn::testing::charactersShapedIn([&] { open(plain); });
    std::unique_ptr<QDialog> box;
    const std::uint64_t costlyShaped = quarn::testing::charactersShapedIn([&] { box = open(costly); });
    std::cout << GetParam().name << ": " << shownMessage(*box).size() << " of " << costly.size()
              << " code units shown, " << costlyShaped << " characters shaped, " << plainShaped
              << " for plain letters\n";
    ASSERT_GT(plainShaped, 0U);
    EXPECT_LE(costlyShaped, quarn::testing::mostShapedFor(GetParam(), plainShaped));
    expectShownWhole(*box, quarn::testing::mostShownOf(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Alerts, CostlyAlertMessage, ::testing::ValuesIn(quarn::testing::costlyTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::updater::views
