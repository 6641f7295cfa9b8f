// Messages an alert quotes from a drive's name, a tool or a server: ordinary
// text in any script is shown whole, every line and every character of it,
// and text Qt lays out slowly costs the alert no more than plain text.

#include "updater/app/QUARNVESKUpdaterApp.h"
#include "updater/app/Views/Alert.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "updater/core/AppState.h"
#include "updater/core/Utils/InstanceLock.h"
#include "designkit/Theme/BoundedText.h"
#include "testing/ParagraphBound.h"
#include "testing/ShapedText.h"
#include "testing/TextSamples.h"
#include "testing/ThaanaFallback.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextDocument>

#include <iostream>
#include <memory>
#include <vector>

namespace quarn::updater::views {
namespace {

// A window an alert about a drive is opened over.
class AlertOverWindow {
protected:
    AlertOverWindow()
    {
        window.resize(600, 400);
        window.show();
    }

    // An alert with `message`, made and opened.
    std::unique_ptr<QDialog> open(const QString& message)
    {
        std::unique_ptr<QDialog> box(makeAlert(&window, QStringLiteral("Confirm Target Drive"), message,
                                               {{QStringLiteral("Cancel"), QMessageBox::RejectRole, {}},
                                                {QStringLiteral("Use This Drive"), QMessageBox::DestructiveRole, {}}})
                                         .dialog);
        box->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        settle(*box);
        return box;
    }

    // Runs the event loop until a pass of it delivers nothing to `box` or its
    // children: once shown, a box lays itself out again and repaints.
    static void settle(QWidget& box)
    {
        struct Delivered : QObject {
            explicit Delivered(QWidget& box)
                : box(box)
            {
            }
            bool eventFilter(QObject* receiver, QEvent*) override
            {
                const auto* widget = qobject_cast<QWidget*>(receiver);
                any = any || (widget != nullptr && (widget == &box || box.isAncestorOf(widget)));
                return false;
            }
            QWidget& box;
            bool any = true;
        } delivered(box);
        QCoreApplication::instance()->installEventFilter(&delivered);
        while (delivered.any) {
            delivered.any = false;
            QCoreApplication::processEvents();
        }
        QCoreApplication::instance()->removeEventFilter(&delivered);
    }

    static QString shownMessage(const QDialog& box)
    {
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        return label == nullptr ? QString() : label->text();
    }

    // Checks that `box` shows all of `message` as Qt draws it: the document
    // its message label paints holds every character, every line of it lies
    // inside the label at the width it is drawn at, and the label lies in the
    // box above its buttons, the box within the screen's width.
    static void expectShownWhole(QDialog& box, const QString& message)
    {
        box.grab(); // paints it
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(label, nullptr);
        const auto* drawn = label->findChild<QTextDocument*>();
        ASSERT_NE(drawn, nullptr) << "the label paints its text through a document";
        EXPECT_EQ(drawn->toPlainText().toStdString(), message.toStdString());
        const QRect inside = label->contentsRect();
        EXPECT_EQ(drawn->textWidth(), inside.width()) << "laid out at the width it is drawn at";
        EXPECT_LE(drawn->idealWidth(), inside.width()) << "its widest line runs past the label's edge";
        EXPECT_LE(drawn->size().height(), inside.height()) << "its last lines are hidden";
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(box.rect().contains(label->geometry()));
        const auto* buttons = box.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_LT(label->geometry().bottom(), buttons->geometry().top()) << "the buttons cover the message";
        EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width());
    }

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
