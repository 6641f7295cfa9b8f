/*
 * Exercises the alert and the loading overlay as shown windows, since widths, positions and
 * visibility are checked after layout. The alert's buttons are tried in their four combinations,
 * and its sheet is driven through a binding from both sides: the caller's and the keyboard's. The
 * overlay's tests change or preset its binding and then look at the panel, the spinner and the
 * content beneath.
 */
#include "designkit/Controls/QuarnButton.h"
#include "designkit/Feedback/QuarnAlert.h"
#include "designkit/Feedback/QuarnHud.h"
#include "designkit/tests/ControlTestSupport.h"
#include "testing/TextSamples.h"
#include "testing/ThaanaFallback.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// One combination of buttons. The name becomes the test's suffix, so it must be unique and made of
// letters, digits or underscores.
struct AlertCase {
    const char* name;
    bool ok;
    bool cancel;
};

class AlertButtons : public ::testing::TestWithParam<AlertCase> {};

// Each handler appends its own word to the list, so the last comparison shows that every given
// button ran once and nothing else did. The order expected there is that of the clicks, OK and
// then Cancel, not that of the buttons on screen.
TEST_P(AlertButtons, OfferOnlyTheGivenButtonsCancelFirst)
{
    const AlertCase& check = GetParam();
    // Declared before the alert because the button handlers keep a reference to it.
    std::vector<QString> taps;
    QuarnAlertModel model{QStringLiteral("Delete case?"), QStringLiteral("<i>All</i> results go."), std::nullopt,
                          std::nullopt};
    if (check.ok)
        model.okButton = QuarnAlertButton{QStringLiteral("Delete"), [&] { taps.push_back("ok"); }};
    if (check.cancel)
        model.cancelButton = QuarnAlertButton{QStringLiteral("Keep"), [&] { taps.push_back("cancel"); }};
    QuarnAlert alert(std::move(model));
    test::showWindow(alert);

    EXPECT_EQ(alert.width(), 464);
    EXPECT_EQ(alert.okButton() != nullptr, check.ok);
    EXPECT_EQ(alert.cancelButton() != nullptr, check.cancel);
    const QList<QLabel*> labels = alert.findChildren<QLabel*>();
    const auto message = std::find_if(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == QStringLiteral("<i>All</i> results go.");
    });
    // An assertion that stops the test, as the next line dereferences the iterator.
    ASSERT_NE(message, labels.end()) << "the message is shown verbatim";
    // A label returns the text it was given even when it renders it as markup, so only the format
    // shows that the tags appear as typed.
    EXPECT_EQ((*message)->textFormat(), Qt::PlainText);
    if (check.ok) {
        EXPECT_EQ(alert.okButton()->style(), QuarnButtonStyle::primary);
        EXPECT_EQ(alert.okButton()->width(), 120);
        test::clickCentre(alert.okButton());
    }
    if (check.cancel) {
        EXPECT_EQ(alert.cancelButton()->style(), QuarnButtonStyle::destructive);
        test::clickCentre(alert.cancelButton());
    }
    if (check.ok && check.cancel) {
        // QRect::right() is the last column inside the button, hence the extra 1. With Cancel at x
        // 100 and 120 wide, right() is 219, and OK at 240 gives 240 - 219 - 1 = 20. A positive gap
        // also proves that Cancel stands on the left.
        EXPECT_EQ(alert.okButton()->x() - alert.cancelButton()->geometry().right() - 1, 20);
    }
    if (!check.ok && !check.cancel) {
        // The search takes in every kind of button, hidden ones too, so an unused button that was
        // merely hidden would fail here.
        EXPECT_TRUE(alert.findChildren<QAbstractButton*>().isEmpty());
    }
    std::vector<QString> expected;
    if (check.ok)
        expected.push_back("ok");
    if (check.cancel)
        expected.push_back("cancel");
    EXPECT_EQ(taps, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlertButtons,
                         ::testing::Values(AlertCase{"Both", true, true}, AlertCase{"OkOnly", true, false},
                                           AlertCase{"CancelOnly", false, true}, AlertCase{"None", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class ThaanaAlertText : public ::testing::TestWithParam<quarn::testing::TextSample> {};

// An alert whose title and message name a drive in Thaana shows both whole.
TEST_P(ThaanaAlertText, IsShownWhole)
{
    quarn::testing::sayWhetherThaanaFallbackIsNameless();
    const QString& text = GetParam().text;
    QuarnAlert alert({text, text, QuarnAlertButton{QStringLiteral("OK"), [] {}}, std::nullopt});
    test::showWindow(alert);
    // Renders the alert once, so the labels are read after a paint has had its chance to change
    // them.
    alert.grab();
    QStringList shown;
    // Labels nested deeper, such as one inside a button, are left out. The comparison then demands
    // exactly two labels, both with the full text.
    for (const QLabel* label : alert.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        shown.append(label->text());
    EXPECT_EQ(shown, QStringList({text, text}));
}

INSTANTIATE_TEST_SUITE_P(Thaana, ThaanaAlertText, ::testing::ValuesIn(quarn::testing::thaanaTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

// A button's tap leaves the alert up; the caller clearing the binding closes
// it, and so does Escape, which clears the binding; either way the dismissal
// runs once, and the alert shows again when the binding turns true.
TEST(QuarnAlert, SheetStaysUntilTheCallerOrEscapeClosesIt)
{
    QWidget host;
    test::showWindow(host, {600, 400});
    Binding<bool> isPresented(false);
    int dismissals = 0;
    // This pointer is used through every showing below, so closing the sheet must hide the alert
    // and not delete it.
    QuarnAlert* alert = quarnAlert(&host, isPresented,
                                   {QStringLiteral("Title"), QStringLiteral("Message"),
                                    QuarnAlertButton{QStringLiteral("OK"), [] {}}, std::nullopt},
                                   [&] { ++dismissals; });
    EXPECT_FALSE(alert->isVisible());
    isPresented.set(true);
    ASSERT_TRUE(alert->isVisible());
    alert->okButton()->click();
    EXPECT_TRUE(alert->isVisible()) << "a button's tap closes nothing";
    isPresented.set(false);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(dismissals, 1);

    isPresented.set(true);
    ASSERT_TRUE(alert->isVisible());
    // Sent to the sheet's own window, so the key takes the way a real key press would.
    QTest::keyClick(alert->window()->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(isPresented.value());
    // The count runs on: one from the cleared flag, one from Escape. A 3 would mean that clearing
    // the binding during the dismissal had run it again.
    EXPECT_EQ(dismissals, 2);
    isPresented.set(true);
    EXPECT_TRUE(alert->isVisible()) << "it shows again";
}

TEST(QuarnHud, PanelCoversOnlyItsCentreWhileLoading)
{
    // Declared before the overlay that follows it, so it is destroyed after it.
    Binding<bool> isLoading(false);
    auto* content = new QPushButton(QStringLiteral("Under"));
    int clicks = 0;
    QObject::connect(content, &QPushButton::clicked, [&] { ++clicks; });
    // An empty string still counts as a text and gets a message line; std::nullopt, used in the
    // tests below, gives none.
    QuarnHud hud(isLoading, QString(), SpinningProgressIndicator::ControlSize::regular, content);
    test::showWindow(hud, {400, 300});
    EXPECT_FALSE(hud.panel()->isVisible());

    isLoading.set(true);
    ASSERT_TRUE(hud.panel()->isVisible());
    EXPECT_EQ(hud.panel()->geometry().center(), hud.rect().center());
    EXPECT_LT(hud.panel()->width(), hud.width());
    ASSERT_NE(hud.message(), nullptr) << "an empty text still has its line";
    // QRect::bottom() is the last row inside the spinner, hence the extra 1: a spinner ending at
    // row 47 puts the message at 64, as 64 - 47 - 1 = 16.
    EXPECT_EQ(hud.message()->y() - hud.spinner()->geometry().bottom() - 1, 16);
    test::clickAt(content, {5, 5}); // outside the panel the content stays usable
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(isLoading.value()) << "the overlay never writes the binding";

    isLoading.set(false);
    EXPECT_FALSE(hud.panel()->isVisible());
}

TEST(QuarnHud, SpinnerTurnsWhileLoading)
{
    // True from the start, so the spinner has to pick up the binding's present value without any
    // change being signalled.
    Binding<bool> isLoading(true);
    QuarnHud hud(isLoading, std::nullopt, SpinningProgressIndicator::ControlSize::regular, new QWidget);
    test::showWindow(hud, {300, 200});
    EXPECT_TRUE(hud.spinner()->isAnimating());
    const QImage panel = test::snapshot(*hud.panel());
    EXPECT_TRUE(test::containsColor(panel, Qt::white, hud.spinner()->geometry(), 40)) << "the white spokes show";

    isLoading.set(false);
    EXPECT_FALSE(hud.spinner()->isAnimating());
}

TEST(QuarnHud, LongerTextWidensThePanelWithoutText)
{
    // One binding serves both overlays, so they load together and differ only in their text.
    Binding<bool> isLoading(true);
    QuarnHud bare(isLoading, std::nullopt, SpinningProgressIndicator::ControlSize::regular, new QWidget);
    QuarnHud wordy(isLoading, QStringLiteral("Deleting something rather large..."),
                   SpinningProgressIndicator::ControlSize::regular, new QWidget);
    test::showWindow(bare, {600, 300});
    test::showWindow(wordy, {600, 300});
    EXPECT_EQ(bare.message(), nullptr);
    EXPECT_GT(wordy.panel()->width(), bare.panel()->width());
    // Without a text the panel is the spinner with 32 on each side: a spinner 32 wide would make
    // it 96.
    EXPECT_EQ(bare.panel()->width(), bare.spinner()->width() + 2 * (16 + 16));
}

} // namespace
} // namespace quarn::kit
