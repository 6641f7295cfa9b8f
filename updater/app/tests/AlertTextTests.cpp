// Messages an alert quotes from a drive's name, a tool or a server: ordinary
// text in any script is shown whole, and text Qt lays out slowly opens the
// alert about as quickly as plain text.

#include "updater/app/Views/Alert.h"
#include "testing/RunFigures.h"
#include "testing/ShapedText.h"
#include "testing/StallMeter.h"
#include "testing/TextSamples.h"
#include "testing/ThaanaFallback.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <iostream>
#include <memory>

namespace quarn::updater::views {
namespace {

using quarn::testing::busiestStallIn;

// A window an alert about a drive is opened over.
class AlertOverWindow {
protected:
    AlertOverWindow()
    {
        window.resize(600, 400);
        window.show();
    }

    // An alert with `message`, made and opened; the most processor time of
    // the main thread in one stall meanwhile is put in `stall`.
    std::unique_ptr<QDialog> open(const QString& message, double* stall = nullptr)
    {
        std::unique_ptr<QDialog> box;
        const double busiest = busiestStallIn([&] {
            box.reset(makeAlert(&window, QStringLiteral("Confirm Target Drive"), message,
                                {{QStringLiteral("Cancel"), QMessageBox::RejectRole, {}}})
                          .dialog);
            box->open();
        });
        if (stall != nullptr)
            *stall = busiest;
        EXPECT_TRUE(box->isVisible());
        return box;
    }

    static QString shownMessage(const QDialog& box)
    {
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        return label == nullptr ? QString() : label->text();
    }

    QWidget window;
};

class OrdinaryAlertMessage : public ::testing::TestWithParam<quarn::testing::TextSample>, protected AlertOverWindow {};

// Prose in any script, Thaana among them, and messages with emoji through
// them are shown whole.
TEST_P(OrdinaryAlertMessage, IsShownWhole)
{
    quarn::testing::sayWhetherThaanaFallbackIsNameless();
    const std::unique_ptr<QDialog> box = open(GetParam().text);
    EXPECT_EQ(shownMessage(*box).toStdString(), GetParam().text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Alerts, OrdinaryAlertMessage, ::testing::ValuesIn(quarn::testing::ordinaryTexts()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Thaana, OrdinaryAlertMessage, ::testing::ValuesIn(quarn::testing::thaanaTexts()),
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

// Characters no font covers, hieroglyphs, Tibetan stacks or keycaps in a
// drive's name: the alert shows the part of them a paragraph shows about as
// quickly as a message of as many plain letters.
TEST_P(CostlyAlertMessage, OpensAboutAsQuicklyAsPlainLettersOfAsManyCodeUnits)
{
    const QString costly = GetParam().text();
    // Letters as unbroken as the costly text, which the box wraps where it can.
    const QString plain(costly.size(), QLatin1Char('a'));
    // The first alert of a program also loads its fonts and styles.
    open(plain);
    quarn::testing::RunFigures plainStalls;
    quarn::testing::RunFigures costlyStalls;
    QString shown;
    for (int run = 0; run < 3; ++run) {
        open(plain, &plainStalls.runs.emplace_back());
        shown = shownMessage(*open(costly, &costlyStalls.runs.emplace_back()));
    }
    std::cout << GetParam().name << ": " << shown.size() << " of " << costly.size() << " code units opened in "
              << costlyStalls.text() << ", plain letters in " << plainStalls.text()
              << " (least/median/most of 3, processor time of the main thread)\n";
    // A stall this short passes unnoticed; laying out all of the message's
    // first 4 096 code units takes from a few tenths of a second to over a second.
    constexpr double unnoticedMilliseconds = 100;
    EXPECT_LT(costlyStalls.least(), std::max(unnoticedMilliseconds, 3 * plainStalls.least()));

    // Whether the text is cut depends on its characters and the installed fonts; what
    // is shown is a beginning of whole clusters, marked when it is cut.
    const bool cut = shown != costly;
    EXPECT_TRUE(!cut || shown.endsWith(QChar(0x2026)));
    if (cut)
        shown.chop(1);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(costly.startsWith(shown)) << "a beginning of the message";
    EXPECT_EQ(shown.size() % GetParam().cluster.size(), 0) << "whole clusters";
}

INSTANTIATE_TEST_SUITE_P(Alerts, CostlyAlertMessage, ::testing::ValuesIn(quarn::testing::costlyTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::updater::views
