/*
 * Checks the self-test report and the view that shows it against temporary bundles filled with
 * real tools or scripts. The report tests call the function directly, while the view test goes
 * through show events and waits for the change signal.
 */
#include "core/Views/ImagingBinariesTestView.h"
#include "core/tests/CompanionToolBundle.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>

namespace quarn {
namespace {

using quarn::testing::CompanionToolBundle;

TEST(ImagingBinariesReportTest, ShowsEachToolsRunUnderItsLabelWhenAllPass)
{
    CompanionToolBundle tools;
    tools.placeAllRealToolsBut("");
    const std::string report = imagingBinariesReport(tools.bundle());

    // A position of 0 pins the heading and the first block to the very start of the report.
    EXPECT_EQ(report.rfind("✅ Verification succeeded.\n\ndc3dd:\n  exitCode: ", 0), 0u) << report;
    std::size_t previous = 0;
    // Each label begins with a line break, so it matches only at the start of a line, and the
    // growing positions prove the order.
    for (const char* label : {"\ndu:\n", "\newfverify:\n", "\newfacquire:\n", "\nssl:\n", "\nrsync:\n"}) {
        const auto position = report.find(label);
        ASSERT_NE(position, std::string::npos) << label;
        EXPECT_GT(position, previous) << label;
        previous = position;
    }
    // openssl says its version on standard output only.
    EXPECT_NE(report.find("ssl:\n  exitCode: 0\n  stdout: OpenSSL "), std::string::npos);
    EXPECT_NE(report.find("\n  stderr: <empty>\n\nrsync:\n"), std::string::npos);
    EXPECT_TRUE(report.ends_with("\n\n"));
}

TEST(ImagingBinariesReportTest, AMissingToolGivesTheOneFailureLine)
{
    CompanionToolBundle tools;
    tools.placeAllRealToolsBut("du");
    EXPECT_EQ(imagingBinariesReport(tools.bundle()), "❌ Binary self-test failed: resourceNotFound(name: \"du\")\n");
}

TEST(ImagingBinariesReportTest, AToolThatFailsOnlyTheSecondTimeGivesNoResultBlocks)
{
    CompanionToolBundle tools;
    tools.placeAllRealToolsBut("rsync");
    // The script uses a marker file to tell the two passes apart. The first call creates it and
    // prints "rsync 3"; the second finds it and exits with 1 without output, hence the empty out
    // and err.
    const auto marker = (tools.path() / "ran-once").string();
    tools.placeScript("rsync", "[ -e '" + marker + "' ] && exit 1; touch '" + marker + "'; echo rsync 3");
    EXPECT_EQ(imagingBinariesReport(tools.bundle()),
              "✅ Verification succeeded.\n\n"
              "❌ Binary self-test failed: runFailed(name: \"rsync\", detail: \"exit=1, out=, err=\")\n");
}

TEST(ImagingBinariesTestViewTest, ShowsTheReportVerbatimOnceTheRunEndsAndKeepsItWhenShownAgain)
{
    CompanionToolBundle tools;
    tools.placeAllRealToolsBut("du");
    ImagingBinariesTestView view(tools.bundle());
    auto* text = view.findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(view.findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(view.findChild<QScrollArea*>()->widget(), text);
    EXPECT_EQ(text->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(view.outputText(), "Running binary self-test...\n");

    // The spy must be in place before the view is shown, as showing it starts the run.
    QSignalSpy changed(&view, &ImagingBinariesTestView::outputTextChanged);
    view.show();
    // The wait runs the event loop, without which the worker's result would never reach the view.
    ASSERT_TRUE(changed.wait(30000));
    const QString report = QString::fromUtf8("❌ Binary self-test failed: resourceNotFound(name: \"du\")\n");
    EXPECT_EQ(view.outputText(), report);
    EXPECT_EQ(text->text(), report);

    // Shown again, the previous report stays until the new one replaces it.
    tools.placeRealTool("du");
    // Only a view that was hidden gets a new show event and so a new run.
    view.hide();
    view.show();
    // No event loop has run since the view was shown, so the new report cannot have arrived yet.
    EXPECT_EQ(text->text(), report);
    ASSERT_TRUE(changed.wait(30000));
    EXPECT_TRUE(view.outputText().startsWith(QString::fromUtf8("✅ Verification succeeded.\n\n")));
}

} // namespace
} // namespace quarn
