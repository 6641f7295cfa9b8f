#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/DropdownListRows.h"
#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/QuarnBrowseField.h"
#include "designkit/Controls/QuarnButton.h"
#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/QuarnCheckbox.h"
#include "designkit/Controls/QuarnDatePicker.h"
#include "designkit/Controls/QuarnDropdownBase.h"
#include "designkit/Controls/QuarnRadioButton.h"
#include "designkit/Controls/QuarnSectionHeader.h"
#include "designkit/Controls/QuarnSwitchWithTint.h"
#include "designkit/Controls/QuarnTextfield.h"
#include "designkit/Controls/SegmentedTrack.h"
#include "designkit/Feedback/QuarnAlert.h"
#include "designkit/Theme/ImageResource.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QLineEdit>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quarn::kit {
namespace {

// The bindings and models a control is made over, kept for the test's length.
struct ControlState {
    Binding<bool> flag{false};
    Binding<std::optional<QString>> searchText{std::optional<QString>(QString())};
    Binding<QuarnBrowseFieldModel> browseModel{QuarnBrowseFieldModel{}};
    Binding<QuarnTextfieldModel> textModel{QuarnTextfieldModel{}};
    Binding<QuarnDatePickerModel> dateModel{QuarnDatePickerModel{}};
};

struct FocusableKind {
    const char* name;
    // Adds the control to `form` and returns the part that takes the focus.
    std::function<QWidget*(QWidget* form, ControlState& state)> make;
};

template <class Control>
Control* added(QWidget* form, Control* control)
{
    form->layout()->addWidget(control);
    return control;
}

QuarnSectionHeader* sectionHeader(QWidget* form, ControlState& state)
{
    return added(form, new QuarnSectionHeader(QStringLiteral("Safari History"), ImageResource::infoCircleFill(), true,
                                              {}, [] {}, [] {}, [] {}, [] {}, state.searchText));
}

QuarnAlert* alert(QWidget* form)
{
    return added(form, new QuarnAlert(QuarnAlertModel{QStringLiteral("Delete?"), QStringLiteral("It cannot be undone."),
                                                      QuarnAlertButton{QStringLiteral("OK"), {}},
                                                      QuarnAlertButton{QStringLiteral("Cancel"), {}}}));
}

// A text field with help, whose 15 × 15 info icon takes the focus.
AssetButton* textFieldInfoIcon(QWidget* form, ControlState& state)
{
    QuarnTextfieldModel model;
    model.title = QStringLiteral("Password");
    model.isRequired = true;
    model.userInfo = QStringLiteral("Keep it secret.");
    state.textModel.set(model);
    return added(form, new QuarnTextfield(state.textModel))->infoButton();
}

const FocusableKind focusableKinds[]{
    {"PrimaryButton",
     [](QWidget* form, ControlState&) {
         return added(form, new QuarnButton(QStringLiteral("Save"), std::nullopt, std::nullopt, std::nullopt,
                                            QuarnButtonStyle::primary));
     }},
    {"PlainButton",
     [](QWidget* form, ControlState&) {
         return added(form, new QuarnButton(QStringLiteral("Save"), std::nullopt, std::nullopt, std::nullopt,
                                            QuarnButtonStyle::plain));
     }},
    {"AlertCancelButton", [](QWidget* form, ControlState&) -> QWidget* { return alert(form)->cancelButton(); }},
    {"AlertOkButton", [](QWidget* form, ControlState&) -> QWidget* { return alert(form)->okButton(); }},
    {"RadioButton",
     [](QWidget* form, ControlState&) { return added(form, new QuarnRadioButton(QStringLiteral("Mail"), false, {})); }},
    {"TextFieldInfoIcon", textFieldInfoIcon},
    {"SectionHeaderSymbolButton",
     [](QWidget* form, ControlState& state) -> QWidget* { return sectionHeader(form, state)->windowButton(); }},
    {"SectionHeaderCapsuleButton",
     [](QWidget* form, ControlState& state) -> QWidget* { return sectionHeader(form, state)->bookmarkAllButton(); }},
    {"DropdownField",
     [](QWidget* form, ControlState&) -> QWidget* {
         auto* field = added(form, new DropdownFieldButton);
         field->showSummary(0, std::nullopt, QStringLiteral("Select a plugin"));
         return field;
     }},
    {"DropdownRow",
     [](QWidget* form, ControlState&) { return added(form, new DropdownRow(QStringLiteral("Safari"), nullptr)); }},
    {"Checkbox",
     [](QWidget* form, ControlState& state) { return added(form, new QuarnCheckbox(QStringLiteral("Mail"), state.flag)); }},
    {"Switch",
     [](QWidget* form, ControlState& state) { return added(form, new QuarnSwitch(QStringLiteral("Wi-Fi"), state.flag)); }},
    {"Segment",
     [](QWidget* form, ControlState&) -> QWidget* {
         auto* track = added(form, new SegmentedTrack({QStringLiteral("Day"), QStringLiteral("Week")}));
         return track->findChildren<Segment*>().constFirst();
     }},
    {"DatePickerClearButton",
     [](QWidget* form, ControlState& state) -> QWidget* {
         return added(form, new QuarnDatePicker(state.dateModel))->clearButton();
     }},
    {"BrowseButton",
     [](QWidget* form, ControlState& state) -> QWidget* {
         QuarnBrowseFieldModel model;
         model.buttonTitle = QStringLiteral("Browse");
         model.placeholder = QStringLiteral("Choose a folder");
         state.browseModel.set(model);
         return added(form, new QuarnBrowseField(state.browseModel, std::make_shared<test::FakeFileChooser>()))
             ->browseButton();
     }},
};

// A form of a text field, where the focus starts, and one kit control.
class FocusedControl : public ::testing::TestWithParam<std::tuple<FocusableKind, test::Scheme>> {
protected:
    void SetUp() override
    {
        test::registerKitFonts();
        palette_ = std::make_unique<test::ApplicationPalette>(
            std::get<1>(GetParam()) == test::Scheme::dark ? test::darkPalette() : test::lightPalette());
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(16, 16, 16, 16);
        start_ = new QLineEdit;
        layout->addWidget(start_);
        control_ = std::get<0>(GetParam()).make(&window_, state_);
        layout->addStretch();
        test::showWindow(window_, {560, 260});
        window_.activateWindow();
        start_->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(start_->hasFocus());
    }

    void TearDown() override { palette_.reset(); }

    // The control with a margin around it, as the window shows it.
    QImage shown()
    {
        const QRect area(control_->mapTo(&window_, QPoint()), control_->size());
        return test::snapshot(window_).copy(area.adjusted(-margin, -margin, margin, margin));
    }

    // The control's own rectangle in shown().
    QRect own() const { return QRect(QPoint(margin, margin), control_->size()); }

    void pressTabUntilTheControlHasTheFocus()
    {
        for (int press = 0; press < 12 && !control_->hasFocus(); ++press)
            QTest::keyClick(window_.windowHandle(), Qt::Key_Tab);
        ASSERT_TRUE(control_->hasFocus()) << "Tab never reached the control";
    }

    static constexpr int margin = FocusRing::reach + 2;
    ControlState state_;
    QWidget window_;
    QLineEdit* start_ = nullptr;
    QWidget* control_ = nullptr;

private:
    std::unique_ptr<test::ApplicationPalette> palette_;
};

// A shade of the platform's highlight colour: its hue, darker or lighter.
bool isHighlightShade(const QColor& pixel)
{
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return pixel.hslSaturation() > 60 && std::abs(pixel.hslHue() - highlight.hslHue()) <= 12;
}

int differingPixels(const QImage& one, const QImage& other)
{
    int differing = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            if (!test::sameColor(one.pixelColor(x, y), other.pixelColor(x, y), 8))
                ++differing;
    return differing;
}

// Tab shows a ring around the control, outside its rectangle, in a shade of
// the platform's highlight colour at 4.5:1 or more against what lies outside
// the ring and against what lay there before; the control's own pixels stay
// as they were. A focus that a click gives, or the focus leaving, shows the
// control as it was.
TEST_P(FocusedControl, ShowsARingAroundItForKeyboardFocusOnly)
{
    const QImage unfocused = shown();
    pressTabUntilTheControlHasTheFocus();
    const QImage focused = shown();
    EXPECT_GE(differingPixels(unfocused, focused), control_->width() + control_->height())
        << "the keyboard focus changes too little around the control";
    EXPECT_EQ(differingPixels(unfocused.copy(own()), focused.copy(own())), 0) << "the ring covers the control";

    // Up from the middle of the control's top edge: the gap, the ring, and
    // what lies outside the ring.
    const int middle = margin + control_->width() / 2;
    const int ringRow = margin - FocusRing::gap - FocusRing::ringWidth / 2;
    const QColor ring = focused.pixelColor(middle, ringRow);
    const QColor outside = focused.pixelColor(middle, margin - FocusRing::reach - 1);
    const QColor before = unfocused.pixelColor(middle, ringRow);
    EXPECT_TRUE(isHighlightShade(ring)) << ring.name().toStdString();
    EXPECT_GE(contrastRatio(ring, outside), FocusRing::ringContrast)
        << ring.name().toStdString() << " beside " << outside.name().toStdString();
    EXPECT_GE(contrastRatio(ring, before), FocusRing::ringContrast)
        << ring.name().toStdString() << " where " << before.name().toStdString() << " was";

    start_->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(differingPixels(unfocused, shown()), 0) << "the ring stays after the focus left";
    control_->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(control_->hasFocus());
    EXPECT_EQ(differingPixels(unfocused, shown()), 0) << "a click's focus shows a ring";
}

// Buttons of each style, radio buttons and text fields with an info icon side
// by side: Tab to the second of each row in turn. The focused one shows the
// ring above its top edge and keeps its own pixels; the others look exactly
// as before. The three pictures go into one screenshot, and the focused
// radio button and info icon, four times enlarged, into one each. Then a
// click, whose focus shows no ring.
class FocusScreenshot : public test::SchemeTest {};

TEST_P(FocusScreenshot, ShowsTheFocusedControlBesideUnfocusedOnes)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    auto* start = new QLineEdit;
    column->addWidget(start);
    auto* buttonRow = new QHBoxLayout;
    std::vector<QWidget*> buttons;
    for (const QuarnButtonStyle style : {QuarnButtonStyle::primary, QuarnButtonStyle::secondary,
                                         QuarnButtonStyle::destructive, QuarnButtonStyle::plain}) {
        buttons.push_back(new QuarnButton(QStringLiteral("Save"), std::nullopt, std::nullopt, std::nullopt, style));
        buttonRow->addWidget(buttons.back());
    }
    column->addLayout(buttonRow);
    auto* radioRow = new QHBoxLayout;
    std::vector<QWidget*> radios;
    for (const QString& title : {QStringLiteral("Mail"), QStringLiteral("Safari"), QStringLiteral("Photos")}) {
        radios.push_back(new QuarnRadioButton(title, title == QStringLiteral("Mail"), {}));
        radioRow->addWidget(radios.back());
    }
    radioRow->addStretch();
    column->addLayout(radioRow);
    auto* fieldRow = new QHBoxLayout;
    std::vector<std::unique_ptr<Binding<QuarnTextfieldModel>>> models; // outlive the fields
    std::vector<QWidget*> infoIcons;
    for (const QString& title : {QStringLiteral("Password"), QStringLiteral("Passphrase")}) {
        QuarnTextfieldModel model;
        model.title = title;
        model.isRequired = true;
        model.userInfo = QStringLiteral("Keep it secret.");
        models.push_back(std::make_unique<Binding<QuarnTextfieldModel>>(model));
        auto* field = new QuarnTextfield(*models.back());
        fieldRow->addWidget(field);
        infoIcons.push_back(field->infoButton());
    }
    column->addLayout(fieldRow);
    test::showWindow(window, {640, 260});
    window.activateWindow();
    start->setFocus(Qt::MouseFocusReason);
    const QImage unfocused = test::snapshot(window);
    const auto area = [&](const QWidget* control) { return QRect(control->mapTo(&window, QPoint()), control->size()); };
    const auto enlarged = [](const QImage& shot, const QRect& control) {
        const int around = 2 * FocusRing::reach;
        const QImage part = shot.copy(control.adjusted(-around, -around, around, around));
        return part.scaled(part.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };

    const std::vector<std::vector<QWidget*>> rows{buttons, radios, infoIcons};
    QImage pictures(window.width(), static_cast<int>(rows.size()) * window.height(), QImage::Format_ARGB32);
    QPainter painter(&pictures);
    int presses = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const std::vector<QWidget*>& row = rows[index];
        QWidget* focused = row[1];
        while (!focused->hasFocus() && presses < 30) {
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
            ++presses;
        }
        ASSERT_TRUE(focused->hasFocus());
        const QImage shot = test::snapshot(window);
        painter.drawImage(0, static_cast<int>(index) * window.height(), shot);
        for (QWidget* control : row) {
            const QRect place = area(control);
            EXPECT_EQ(differingPixels(unfocused.copy(place), shot.copy(place)), 0)
                << control->metaObject()->className() << " " << control->x() << " changes its own pixels";
            if (control == focused) {
                const QColor aboveMiddle = shot.pixelColor(place.center().x(), place.top() - FocusRing::reach + 1);
                EXPECT_TRUE(isHighlightShade(aboveMiddle)) << aboveMiddle.name().toStdString();
            }
        }
        if (row == radios)
            keepScreenshot(enlarged(shot, area(focused)), "focus-ring-radio-button");
        if (row == infoIcons)
            keepScreenshot(enlarged(shot, area(focused)), "focus-ring-info-icon");
    }
    painter.end();
    keepScreenshot(pictures, "focus-ring");

    // A click takes the focus to the first button (it has no action) and
    // shows every button as it was.
    test::clickCentre(buttons[0]);
    ASSERT_TRUE(buttons[0]->hasFocus());
    const QImage clicked = test::snapshot(window);
    for (QWidget* button : buttons)
        EXPECT_EQ(differingPixels(unfocused.copy(area(button)), clicked.copy(area(button))), 0) << button->x();
}

// The ring's band around `control`: a widget of the control's window, on one
// of its ancestors, that lets clicks through and lies `reach` beyond each of
// its edges. None when no such widget shows.
QWidget* shownRingAround(QWidget* control)
{
    const QRect expected =
        control->rect().adjusted(-FocusRing::reach, -FocusRing::reach, FocusRing::reach, FocusRing::reach);
    for (QWidget* candidate : control->window()->findChildren<QWidget*>()) {
        QWidget* host = candidate->parentWidget();
        if (candidate->isVisible() && candidate->testAttribute(Qt::WA_TransparentForMouseEvents) &&
            host->isAncestorOf(control) &&
            candidate->geometry() == expected.translated(control->mapTo(host, QPoint())))
            return candidate;
    }
    return nullptr;
}

// A line edit with a ring, Tabbed to inside a panel in one window; then, its
// focus gone, it or its panel goes into another window, it resizes and what
// held it in the first window moves and resizes. The ring follows it to its
// new window, where Tab shows it around the line edit, and no longer hears
// what the first window's widgets do.
TEST(FocusRing, FollowsAControlMovedToAnotherWindowAndLeavesItsFormerAncestors)
{
    struct Case {
        const char* description;
        // The panel's margins: with none, the ring lies on the first window.
        int panelMargin;
        bool panelMoves;
    };
    const Case cases[]{
        {"the line edit moves, its panel stays", 10, false},
        {"the panel moves, with the line edit, from the window the ring lay on", 0, true},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.description);
        QWidget first;
        auto* firstColumn = new QVBoxLayout(&first);
        auto* before = new QLineEdit;
        auto* panel = new QWidget;
        auto* panelColumn = new QVBoxLayout(panel);
        panelColumn->setContentsMargins(example.panelMargin, example.panelMargin, example.panelMargin,
                                        example.panelMargin);
        auto* field = new QLineEdit;
        panelColumn->addWidget(field);
        auto* after = new QLineEdit;
        firstColumn->addWidget(before);
        firstColumn->addWidget(panel);
        firstColumn->addWidget(after);
        FocusRing::attach(field, 4);
        test::showWindow(first, {300, 200});
        first.activateWindow();
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(first.windowHandle(), Qt::Key_Tab);
        ASSERT_TRUE(field->hasFocus());
        ASSERT_NE(shownRingAround(field), nullptr) << "Tab shows no ring";
        QTest::keyClick(first.windowHandle(), Qt::Key_Tab);
        ASSERT_TRUE(after->hasFocus());
        EXPECT_EQ(shownRingAround(field), nullptr) << "the ring stays after the focus left";

        QWidget second;
        auto* secondColumn = new QVBoxLayout(&second);
        auto* start = new QLineEdit;
        secondColumn->addWidget(start);
        secondColumn->addWidget(example.panelMoves ? panel : field);
        QWidget* former = example.panelMoves ? &first : panel;
        const auto moveAndResizeFormer = [former](int by) {
            former->move(former->pos() + QPoint(by, by));
            former->resize(former->width() + by, former->height() - by);
        };
        test::showWindow(second, {300, 160});
        field->resize(field->width() + 20, field->height() + 4);
        moveAndResizeFormer(6);
        QApplication::processEvents();

        second.activateWindow();
        start->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(second.windowHandle(), Qt::Key_Tab);
        ASSERT_TRUE(field->hasFocus());
        QWidget* ring = shownRingAround(field);
        ASSERT_NE(ring, nullptr) << "no ring around the line edit in its new window";

        // Set off its place, the ring stays there while the first window's
        // widgets move and resize, and comes back around the line edit when
        // it resizes.
        ring->move(0, 0);
        moveAndResizeFormer(-6);
        EXPECT_EQ(ring->pos(), QPoint(0, 0)) << "the ring still follows a former ancestor";
        field->resize(field->width() - 20, field->height());
        EXPECT_EQ(shownRingAround(field), ring);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, FocusScreenshot, ::testing::Values(test::Scheme::light, test::Scheme::dark),
                         test::schemeName);

INSTANTIATE_TEST_SUITE_P(EveryKind, FocusedControl,
                         ::testing::Combine(::testing::ValuesIn(focusableKinds),
                                            ::testing::Values(test::Scheme::light, test::Scheme::dark)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == test::Scheme::dark ? "Dark" : "Light");
                         });

} // namespace
} // namespace quarn::kit
