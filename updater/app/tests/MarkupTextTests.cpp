// Drive names and log lines that read as markup, as the disk tool may report
// them: the alerts and the log console show them as they are, quickly, and
// open nothing they name.

#include "updater/app/Views/Alert.h"
#include "updater/app/Views/LogConsoleView.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "updater/core/AppState.h"
#include "designkit/Theme/BoundedText.h"
#include "testing/MarkupEvidence.h"
#include "testing/StallMeter.h"

#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>

namespace quarn::updater::views {
namespace {

using quarn::testing::busiestStallIn;
using quarn::testing::Markup;
using quarn::testing::MarkupEvidence;
using quarn::testing::shownText;
using testing::drive;

// Seconds of the main thread's processor time in one stall, which no load
// alone brings about; laying out the nested tables takes minutes. The alert's
// wrapped message of 4 096 escaped characters has taken 653 ms on a busy
// two-core sanitizer run.
constexpr double stallBoundMilliseconds = 5000;

class MarkupDriveName : public ::testing::TestWithParam<Markup> {
protected:
    MarkupEvidence evidence;
};

TEST_P(MarkupDriveName, TheDriveConfirmationShowsItAsItIsAndOpensNothing)
{
    const QString name = evidence.text(GetParam());
    AppState appState;
    appState.setPendingRecoveryDrive(drive(name.toStdString(), "S6WXNS0T123456", "/dev/disk6", 1'000'204'886'016ULL));
    const QString message = recoveryConfirmationMessage(appState);
    ASSERT_TRUE(message.contains(kit::boundedQuote(name, kit::KeptEnd::head)));
    QWidget window;
    window.resize(600, 400);
    window.show();
    const FlagPresenter::Presentation confirm =
        makeAlert(&window, QStringLiteral("Confirm Target Drive"), message,
                  {{QStringLiteral("Cancel"), QMessageBox::RejectRole, {}},
                   {QStringLiteral("Use This Drive"), QMessageBox::DestructiveRole, {}}});
    const std::unique_ptr<QDialog> box(confirm.dialog);
    const auto* shown = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(shown, nullptr);
    // The box shows what a few lines can of a long message. Laying the nested
    // tables out takes minutes: a message that would be read as markup is not shown.
    ASSERT_EQ(shownText(*shown).toStdString(), kit::boundedParagraph(message).toStdString());

    EXPECT_LT(busiestStallIn([&] { box->open(); }), stallBoundMilliseconds);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(evidence.opened()) << "the alert opened a file the drive's name names";
}

INSTANTIATE_TEST_SUITE_P(Alerts, MarkupDriveName, ::testing::ValuesIn(quarn::testing::everyMarkup),
                         quarn::testing::markupName);

class MarkupLogLine : public ::testing::TestWithParam<Markup> {
protected:
    void SetUp() override
    {
        console.resize(600, 200);
        console.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    }

    void TearDown() override
    {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    }

    // Rests the pointer on line `row`.
    void hover(int row)
    {
        QListView& list = console.listView();
        const QPoint at = list.visualRect(console.model().index(row)).center();
        QHelpEvent event(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
    }

    MarkupEvidence evidence;
    LogConsoleView console{nullptr, std::chrono::milliseconds(0)};
};

TEST_P(MarkupLogLine, ItsToolTipShowsItAsItIsAndOpensNothing)
{
    const std::string line = "[t] [INFO] diskutil: drive \"" + evidence.text(GetParam()).toStdString() + "\" serial S6WX";
    ASSERT_LE(QString::fromStdString(line).size(), kit::paragraphTextBound) << "the whole line is the tool tip";
    console.setLogs({"[t] [INFO] first", line});
    // Laying the nested tables out takes minutes: a tool tip that would be
    // read as markup is not shown.
    ASSERT_EQ(shownText(console.model().index(1).data(Qt::ToolTipRole).toString()).toStdString(), line);
    // The first tool tip of a program also loads its fonts and styles.
    hover(0);
    ASSERT_TRUE(QToolTip::isVisible());
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));

    EXPECT_LT(busiestStallIn([&] { hover(1); }), stallBoundMilliseconds);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(shownText(QToolTip::text()).toStdString(), line);
    EXPECT_FALSE(evidence.opened()) << "the tool tip opened a file its line names";
}

INSTANTIATE_TEST_SUITE_P(Lines, MarkupLogLine, ::testing::ValuesIn(quarn::testing::everyMarkup),
                         quarn::testing::markupName);

} // namespace
} // namespace quarn::updater::views
