/*
 * Drives the dropdown's field and what it opens: a popover of options, a search sheet for single
 * selection or a checkbox sheet for multiple selection. DropdownWindow keeps the owner's bindings,
 * and the tests act by mouse, key or binding, then read those bindings, the field's summary and
 * the flags showPopover and showSheet. Taps in a popover write at once, while the checkbox sheet
 * works on a selection of its own until Confirm. A chosen list may be null or empty, and the two
 * behave differently when options are tapped.
 */
#include "designkit/Controls/DropdownOption.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/QuarnButton.h"
#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/QuarnCheckbox.h"
#include "designkit/Controls/QuarnDropdown.h"
#include "designkit/Controls/QuarnSearchBar.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

using Dropdown = QuarnDropdown<DropdownOption>;
using Chosen = Dropdown::SelectedOptions;

// Each option gets a new identifier, so equal titles would still make different options; the order
// of the titles is kept.
std::vector<DropdownOption> titled(std::initializer_list<const char*> titles)
{
    std::vector<DropdownOption> options;
    for (const char* title : titles)
        options.emplace_back(UUID(), title);
    return options;
}

// A dropdown over `options` alone in a shown window, with the bindings its
// owner keeps.
struct DropdownWindow {
    // By default `chosenList` is null, which leaves a multiple selection popover nothing to write
    // to; tests that expect toggling pass an empty list instead. A null `title` leaves out the
    // caption.
    DropdownWindow(std::vector<DropdownOption> choices, DropdownType type, bool isMultiSelection,
                   std::optional<DropdownOption> chosen = std::nullopt, Chosen chosenList = std::nullopt,
                   std::optional<QString> title = QStringLiteral("Plugins"))
        : options(std::move(choices))
        , selected(std::move(chosen))
        , selectedOptions(std::move(chosenList))
    {
        // The dropdown is made in the body because it takes showError and isDisabled, which are
        // declared further down and must be ready first.
        auto* layout = new QVBoxLayout(&window);
        dropdown = new Dropdown(std::move(title), QStringLiteral("Choose"), options, selected, selectedOptions, type,
                                Dropdown::unboundedWidth, std::nullopt, std::nullopt, showError, isDisabled,
                                isMultiSelection);
        layout->addWidget(dropdown);
        // Takes up the spare height, so the dropdown stays at the top with its own height, which
        // one test compares with 36.
        layout->addStretch();
        test::showWindow(window, {420, 200});
    }

    // Merely clicks the field. Whether something opened is for the caller to check, as a disabled
    // field stays shut.
    void open() { test::clickCentre(dropdown->field()); }
    void tapInPopover(int index) { test::clickCentre(popoverRows()->row(index)); }

    // Null while no popover is open. tapInPopover does not check for that, so it needs an open
    // popover.
    DropdownListRows* popoverRows() const
    {
        return dropdown->popover() ? dropdown->popover()->findChild<DropdownListRows*>() : nullptr;
    }
    // Null when no sheet is open or when the open one is the checkbox sheet. searchRows and
    // searchTitles use the result unchecked, so they need an open search sheet.
    DropdownSearchSheet* searchSheet() const { return qobject_cast<DropdownSearchSheet*>(dropdown->sheet()); }
    DropdownListRows* searchRows() const { return searchSheet()->list()->findChild<DropdownListRows*>(); }
    // Reads the titles from the rows themselves, in the order listed, so it shows what the filter
    // has left.
    QStringList searchTitles() const
    {
        QStringList titles;
        for (int index = 0; index < searchRows()->rowCount(); ++index)
            titles << searchRows()->row(index)->text();
        return titles;
    }
    // The counterpart of searchSheet for multiple selection: both cast the same sheet(), and the
    // cast gives null for the other kind.
    QuarnListSelectionSheetBase* listSheet() const
    {
        return qobject_cast<QuarnListSelectionSheetBase*>(dropdown->sheet());
    }
    QString summary() const { return dropdown->field()->summaryText()->text(); }
    QColor summaryColor() const { return dropdown->field()->summaryText()->palette().color(QPalette::WindowText); }

    // The options and bindings stand before `window` so that they are destroyed after it, when the
    // dropdown that the window owns is already gone.
    std::vector<DropdownOption> options;
    Binding<std::optional<DropdownOption>> selected;
    Binding<Chosen> selectedOptions;
    Binding<bool> showError{false};
    Binding<bool> isDisabled{false};
    QWidget window;
    Dropdown* dropdown = nullptr;
};

// A list with entries comes first, then the single choice, then the placeholder; the selection
// mode plays no part. With option 1 selected and options 0 and 2 in the list, the field reads
// "Plugin Selected" with badge 2, even in single selection.
TEST(QuarnDropdown, SummaryShowsTheCountThenTheChoiceThenThePlaceholder)
{
    const auto options = DropdownOption::mockOptions();
    struct Case {
        const char* name;
        std::optional<DropdownOption> selected;
        Chosen chosen;
        bool isMultiSelection;
        QString text;
        // Null stands for a hidden badge. The badge widget itself exists in each case, which is
        // why the loop may ask it for its visibility.
        std::optional<QString> badge;
    };
    const std::vector<Case> cases{
        {"nothing", std::nullopt, std::nullopt, false, "Choose", std::nullopt},
        {"an empty list is nothing", std::nullopt, std::vector<DropdownOption>{}, true, "Choose", std::nullopt},
        {"the choice beside an empty list", options[1], std::vector<DropdownOption>{}, false, "Option 2", std::nullopt},
        {"a list wins even in single selection", options[1], std::vector{options[0], options[2]}, false,
         "Plugin Selected", "2"},
        {"one chosen reads the same", std::nullopt, std::vector{options[4]}, true, "Plugin Selected", "1"},
    };
    for (const Case& each : cases) {
        DropdownWindow view(options, DropdownType::popover, each.isMultiSelection, each.selected, each.chosen);
        EXPECT_EQ(view.summary(), each.text) << each.name;
        const bool isPlaceholder = each.text == QStringLiteral("Choose");
        EXPECT_EQ(view.summaryColor(), (isPlaceholder ? Color::textTertiary() : Color::textPrimary()).resolved())
            << each.name;
        DropdownCountBadge* badge = view.dropdown->field()->countBadge();
        EXPECT_EQ(badge->isVisible(), each.badge.has_value()) << each.name;
        if (each.badge) {
            EXPECT_EQ(badge->text(), *each.badge) << each.name;
            EXPECT_EQ(badge->palette().color(QPalette::WindowText), Color::appSecondary().resolved());
            // The palette gives the colour of the digits; the circle behind them is looked for in
            // the rendered pixels.
            const QImage picture = badge->grab().toImage();
            EXPECT_TRUE(test::containsColor(picture, Color::appPrimary().resolved(), {}, 12)) << "the badge's circle";
        }
    }
}

TEST(QuarnDropdown, SummaryFollowsTheBindings)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::popover, true);
    // The list is still null, so the single choice shows. It stays held while the list covers it,
    // and "Option 4" comes back once the list is null again.
    view.selected.set(options[3]);
    EXPECT_EQ(view.summary(), QStringLiteral("Option 4"));
    view.selectedOptions.set(std::vector{options[0], options[1], options[2]});
    EXPECT_EQ(view.summary(), QStringLiteral("Plugin Selected"));
    EXPECT_EQ(view.dropdown->field()->countBadge()->text(), QStringLiteral("3"));
    view.selectedOptions.set(std::nullopt);
    EXPECT_EQ(view.summary(), QStringLiteral("Option 4"));
    EXPECT_FALSE(view.dropdown->field()->countBadge()->isVisible());
}

TEST(QuarnDropdown, MultipleSelectionPopoverTogglesAndStaysOpen)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::popover, true, std::nullopt, std::vector<DropdownOption>{});
    view.open();
    ASSERT_TRUE(view.dropdown->showPopover.value());
    EXPECT_FALSE(view.dropdown->showSheet.value());
    view.tapInPopover(5);
    view.tapInPopover(1);
    // The list keeps the order of the taps, 5 before 1, not the order of the options. The second
    // tap on 5 then takes out that entry and leaves 1.
    EXPECT_EQ(view.selectedOptions.value(), Chosen(std::vector{options[5], options[1]}));
    EXPECT_EQ(view.dropdown->field()->countBadge()->text(), QStringLiteral("2")) << "the field follows at once";
    EXPECT_TRUE(view.popoverRows()->row(5)->isMarked());
    view.tapInPopover(5);
    EXPECT_EQ(view.selectedOptions.value(), Chosen(std::vector{options[1]}));
    EXPECT_FALSE(view.popoverRows()->row(5)->isMarked());
    EXPECT_TRUE(view.dropdown->showPopover.value());
    EXPECT_TRUE(view.dropdown->popover()->isVisible());
    EXPECT_EQ(view.selected.value(), std::nullopt) << "a multiple selection leaves the single choice";
}

// Tab walks the open popover's options, each showing where the focus is;
// the list that scrolls them is no stop of its own.
TEST(QuarnDropdown, EveryTabStopOfThePopoverShowsTheFocus)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::popover, true, std::nullopt, std::vector<DropdownOption>{});
    view.open();
    QWidget* popover = view.dropdown->popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    const std::vector<QWidget*> stops = test::walkTabChainExpectingTheFocusShown(*popover);
    // The ten mock options must give ten stops; a scroll area that took the focus as well would
    // make it eleven.
    EXPECT_EQ(stops.size(), options.size()) << "one stop for each option";
}

// The list is null here, not empty. The tap has no list to toggle in, does not turn to the single
// choice instead, and leaves the popover open.
TEST(QuarnDropdown, MultipleSelectionPopoverWithoutAListChangesNothing)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::popover, true);
    view.open();
    view.tapInPopover(2);
    EXPECT_EQ(view.selectedOptions.value(), std::nullopt);
    EXPECT_EQ(view.selected.value(), std::nullopt);
    EXPECT_TRUE(view.dropdown->popover()->isVisible());
}

TEST(QuarnDropdown, SingleSelectionPopoverPickWritesAndCloses)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::popover, false, options[2]);
    view.open();
    EXPECT_TRUE(view.popoverRows()->row(2)->isMarked());
    // Counts announced changes over both picks. Picking option 2 again closes the popover but
    // writes an equal value, which announces nothing, so only the pick of option 7 counts and the
    // total is 1.
    int writes = 0;
    QObject::connect(&view.selected, &BindingNotifier::changed, [&] { ++writes; });
    view.tapInPopover(2);
    EXPECT_EQ(view.selected.value(), options[2]) << "the same option again";
    EXPECT_FALSE(view.dropdown->showPopover.value());
    EXPECT_EQ(view.dropdown->popover(), nullptr);
    view.open();
    view.tapInPopover(7);
    EXPECT_EQ(view.selected.value(), options[7]);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(view.summary(), QStringLiteral("Option 8"));
}

// At the foot of the screen the list opens above the control; at its edge
// it is moved back onto the screen, so every option stays in reach.
TEST(QuarnDropdown, PopoverStaysOnTheScreen)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::popover, false);
    const QRect screen = view.window.screen()->availableGeometry();
    // Moves the window, opens the popover and returns its frame in screen coordinates.
    const auto openAt = [&](QPoint windowPosition) {
        view.window.move(windowPosition);
        view.open();
        QWidget* popover = view.dropdown->popover();
        // ASSERT_NE works only in functions that return void, so the lambda records the failure
        // and returns an empty rectangle, which then fails the contains checks too.
        EXPECT_NE(popover, nullptr);
        return popover ? popover->frameGeometry() : QRect();
    };

    // The window is 200 high and its top is placed that far above the foot of the screen. A list
    // of up to 300 has no room below the control and must go above it.
    const QRect atFoot = openAt({screen.x() + 40, screen.y() + screen.height() - view.window.height()});
    const QRect anchor(view.dropdown->mapToGlobal(QPoint()), view.dropdown->size());
    EXPECT_TRUE(screen.contains(atFoot)) << "popover " << atFoot.y() << "+" << atFoot.height();
    EXPECT_LE(atFoot.bottom(), anchor.top()) << "above the control";
    EXPECT_EQ(atFoot.center().x(), anchor.center().x()) << "centred on it";
    // Shows that an option can be reached up there, and closes the popover so that the next click
    // opens a new one.
    view.tapInPopover(0);
    EXPECT_EQ(view.selected.value(), options[0]);

    // Half the window past the trailing edge of the screen.
    const QRect pastTheEdge = openAt({screen.x() + screen.width() - view.window.width() / 2, screen.y() + 20});
    // Read again because the window has moved: `anchor` still holds the control's place at the
    // foot of the screen.
    const QRect shifted(view.dropdown->mapToGlobal(QPoint()), view.dropdown->size());
    EXPECT_TRUE(screen.contains(pastTheEdge)) << "popover " << pastTheEdge.x() << "+" << pastTheEdge.width();
    EXPECT_GE(pastTheEdge.top(), shifted.bottom()) << "below the control where there is room";
    view.dropdown->showPopover.set(false);
}

TEST(QuarnDropdown, PopoverClosedFromOutsideClearsItsFlag)
{
    DropdownWindow view(DropdownOption::mockOptions(), DropdownType::popover, false);
    view.open();
    ASSERT_NE(view.dropdown->popover(), nullptr);
    // Closes the widget directly instead of through the flag or a pick. The flag has to follow,
    // and the next click must find the dropdown closed.
    view.dropdown->popover()->close();
    EXPECT_FALSE(view.dropdown->showPopover.value());
    view.open();
    EXPECT_TRUE(view.dropdown->popover()->isVisible()) << "it opens again";
}

// One tap does three things here: it toggles option 3 in the bound list, writes it as the single
// choice and closes the sheet. The summary then reads "Plugin Selected", not "Option 4", because
// the filled list comes first.
TEST(QuarnDropdown, SingleSelectionWithABoundListTogglesThenPicksAndCloses)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::sheet, false, std::nullopt, std::vector{options[0]});
    view.open();
    ASSERT_NE(view.searchSheet(), nullptr);
    test::clickCentre(view.searchRows()->row(3));
    EXPECT_EQ(view.selectedOptions.value(), Chosen(std::vector{options[0], options[3]}));
    EXPECT_EQ(view.selected.value(), options[3]);
    EXPECT_FALSE(view.dropdown->showSheet.value());
    EXPECT_EQ(view.summary(), QStringLiteral("Plugin Selected"));
}

TEST(QuarnDropdown, SearchFilterIgnoresCaseAndKeepsBlanks)
{
    struct Case {
        QString search;
        QStringList listed;
    };
    // A search of one blank is matched as it stands, not trimmed away: "Solo" drops out because it
    // has no blank, while "Two words" stays. An empty search lists everything.
    const std::vector<Case> cases{
        {"", {"Option 1", "Option 10", "Solo", "Two words"}},
        {"OPT", {"Option 1", "Option 10"}},
        {" ", {"Option 1", "Option 10", "Two words"}},
        {"10", {"Option 10"}},
        {"zzz", {}},
    };
    DropdownWindow view(titled({"Option 1", "Option 10", "Solo", "Two words"}), DropdownType::sheet, false);
    view.open();
    // The sheet stays open throughout, so each new search text has to refilter the rows already
    // shown.
    for (const Case& each : cases) {
        view.dropdown->searchText.set(each.search);
        EXPECT_EQ(view.searchTitles(), each.listed) << each.search.toStdString();
    }
}

TEST(QuarnDropdown, SearchIsKeptBetweenOpenings)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::sheet, false);
    view.open();
    DropdownSearchSheet* sheet = view.searchSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->height(), 350);
    QTest::keyClicks(sheet->searchBar()->field(), QStringLiteral("10"));
    EXPECT_EQ(view.searchTitles(), QStringList{"Option 10"});
    // Closing may delete the window at once or just hide it until later. The QPointer turns null
    // on deletion, so the check below accepts both.
    const QPointer<QWidget> firstWindow = sheet->window();
    test::clickCentre(sheet->closeButton());
    EXPECT_FALSE(view.dropdown->showSheet.value());
    EXPECT_EQ(view.dropdown->sheet(), nullptr);
    EXPECT_TRUE(!firstWindow || !firstWindow->isVisible());
    EXPECT_EQ(view.selected.value(), std::nullopt) << "closing picks nothing";

    // The second sheet is a new one, as sheet() was null in between. The text "10" is still there
    // because the dropdown's searchText keeps it.
    view.open();
    ASSERT_NE(view.searchSheet(), nullptr);
    EXPECT_EQ(view.searchSheet()->searchBar()->field()->text(), QStringLiteral("10"));
    EXPECT_EQ(view.searchTitles(), QStringList{"Option 10"});
    // Row 0 of the filtered list is "Option 10", index 9 of all the options, so the pick must go
    // by the option and not by the row number.
    test::clickCentre(view.searchRows()->row(0));
    EXPECT_EQ(view.selected.value(), options[9]);
    EXPECT_FALSE(view.dropdown->showSheet.value());
}

TEST(QuarnDropdown, MultipleSelectionSheetStartsFromTheListAndConfirmReplacesIt)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::sheet, true, std::nullopt, std::vector{options[4], options[1]});
    view.open();
    QuarnListSelectionSheetBase* sheet = view.listSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->height(), 550);
    EXPECT_EQ(sheet->listSelection()->titleLabel()->text(), QStringLiteral("Choose")) << "titled by the placeholder";
    // The working selection starts with options 1 and 4. Ticking 7 and unticking 4 leaves 1 and 7,
    // and Confirm puts these in place of the whole bound list.
    EXPECT_EQ(sheet->selectedOptionIds.value(), (OptionIds{options[1].id(), options[4].id()}));
    test::clickCentre(sheet->listSelection()->checkboxes()[7]);
    test::clickCentre(sheet->listSelection()->checkboxes()[4]);
    EXPECT_EQ(view.selectedOptions.value(), Chosen(std::vector{options[4], options[1]})) << "not before Confirm";
    test::clickCentre(sheet->confirmButton());
    EXPECT_EQ(view.selectedOptions.value(), Chosen(std::vector{options[1], options[7]}));
    EXPECT_FALSE(view.dropdown->showSheet.value());
    EXPECT_EQ(view.dropdown->field()->countBadge()->text(), QStringLiteral("2"));
}

TEST(QuarnDropdown, MultipleSelectionSheetCancelKeepsTheListAndEmptySubmissionClearsIt)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::sheet, true, std::nullopt, std::vector{options[2]});
    view.open();
    test::clickCentre(view.listSheet()->listSelection()->checkboxes()[0]);
    test::clickCentre(view.listSheet()->cancelButton());
    EXPECT_FALSE(view.dropdown->showSheet.value());
    EXPECT_EQ(view.selectedOptions.value(), Chosen(std::vector{options[2]}));

    view.open();
    ASSERT_NE(view.listSheet(), nullptr);
    // The tick on option 0 was dropped by Cancel: the reopened sheet starts from the bound list,
    // which still holds option 2 alone.
    EXPECT_EQ(view.listSheet()->selectedOptionIds.value(), OptionIds{options[2].id()})
        << "the working selection starts again";
    test::clickCentre(view.listSheet()->cancelButton());

    // A chosen option that is no longer offered: Confirm submits nothing, which reads as no choice.
    view.selectedOptions.set(std::vector{DropdownOption(UUID(), "Gone")});
    view.open();
    // Confirm must be enabled although no checkbox stands for the chosen option. A click on a
    // disabled button would do nothing, and "Gone" would stay in the list.
    ASSERT_TRUE(view.listSheet()->confirmButton()->isEnabled());
    test::clickCentre(view.listSheet()->confirmButton());
    EXPECT_EQ(view.selectedOptions.value(), Chosen(std::vector<DropdownOption>{}));
    EXPECT_EQ(view.summary(), QStringLiteral("Choose"));
}

// Keys only: Tab to the field, Space opens the sheet, Escape in it closes it
// with the choice as it was and the flag cleared, and Space opens a new one.
TEST(QuarnDropdown, EscapeClosesTheSheetAsAPickDoesAndItOpensAgain)
{
    const auto options = DropdownOption::mockOptions();
    // Runs once with the search sheet and once with the checkbox sheet, as both must treat Escape
    // alike.
    for (const bool isMultiSelection : {false, true}) {
        SCOPED_TRACE(isMultiSelection ? "multiple selection" : "single selection");
        DropdownWindow view(options, DropdownType::sheet, isMultiSelection, options[2], std::vector{options[2]});
        view.window.activateWindow();
        QTest::keyClick(view.window.windowHandle(), Qt::Key_Tab);
        ASSERT_TRUE(view.dropdown->field()->hasFocus());
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE(opening);
            QTest::keyClick(view.window.windowHandle(), Qt::Key_Space);
            ASSERT_NE(view.dropdown->sheet(), nullptr) << "Space opens no sheet";
            const QPointer<QWidget> sheet = view.dropdown->sheet()->window();
            ASSERT_TRUE(sheet->isVisible());
            // The sheet must be the active window before Escape is sent to it, or the key would
            // not test what a user's key press does.
            ASSERT_EQ(QApplication::activeWindow(), sheet.data());
            QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
            EXPECT_FALSE(view.dropdown->showSheet.value());
            // Deferred deletions otherwise wait for the event loop. Delivering them here lets the
            // QPointer show that the sheet is really gone and not merely hidden.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(sheet) << "still there after Escape";
            EXPECT_EQ(view.selected.value(), options[2]);
            EXPECT_EQ(view.selectedOptions.value(), Chosen(std::vector{options[2]}));
            view.window.activateWindow();
            // The next round sends Space to this window, so it must be active again, with the
            // focus back on the field, before the loop goes on.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view.window));
            ASSERT_TRUE(view.dropdown->field()->hasFocus());
        }
    }
}

// Disabling greys the caption alone: the summary, the red error border and the chevron keep their
// colours.
TEST(QuarnDropdown, DisabledFieldCannotBePressedAndKeepsItsColours)
{
    const auto options = DropdownOption::mockOptions();
    DropdownWindow view(options, DropdownType::popover, false, options[0]);
    view.isDisabled.set(true);
    view.showError.set(true);
    view.open();
    EXPECT_FALSE(view.dropdown->showPopover.value());
    EXPECT_EQ(view.dropdown->popover(), nullptr);
    EXPECT_EQ(view.dropdown->caption()->palette().color(QPalette::WindowText), Color::appPlaceholder().resolved());
    EXPECT_EQ(view.summaryColor(), Color::textPrimary().resolved());
    EXPECT_EQ(view.dropdown->field()->box()->outlineColor(), Color::appRed());
    const QImage picture = test::snapshot(*view.dropdown->field());
    EXPECT_TRUE(test::containsColor(picture, Color::appRed().resolved(), {}, 40));
    EXPECT_TRUE(test::containsColor(picture, Color::appPrimary().resolved(), {}, 40)) << "the chevron";
    // The same click opens the popover once the field is enabled, so it was the disabled state
    // that held it back.
    view.isDisabled.set(false);
    view.open();
    EXPECT_TRUE(view.dropdown->showPopover.value());
}

TEST(QuarnDropdown, WithoutTitleTheFieldStandsAlone)
{
    DropdownWindow view(DropdownOption::mockOptions(), DropdownType::popover, false, std::nullopt, std::nullopt,
                        std::nullopt);
    // Without a title the caption is not made at all, rather than hidden, so the field starts at
    // the very top.
    EXPECT_EQ(view.dropdown->caption(), nullptr);
    EXPECT_EQ(view.dropdown->field()->y(), 0);
    EXPECT_EQ(view.dropdown->height(), 36);
    view.open();
    auto* rows = view.popoverRows();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->width(), 300) << "the default width";
    EXPECT_EQ(rows->height(), 300) << "ten options, at most 300 high";
}

TEST(QuarnDropdown, GoingWhileOpenTakesTheSheetOrPopoverAlong)
{
    DropdownWindow sheetView(DropdownOption::mockOptions(), DropdownType::sheet, false);
    sheetView.open();
    const QPointer<QWidget> sheet = sheetView.dropdown->sheet()->window();
    ASSERT_TRUE(sheet);
    // No events are processed between the delete and the check, so the sheet must go within the
    // dropdown's destructor; a deferred deletion would come too late. The helpers that use
    // `dropdown` must not be called after this.
    delete sheetView.dropdown;
    EXPECT_FALSE(sheet) << "it reads the dropdown's state";

    DropdownWindow popoverView(DropdownOption::mockOptions(), DropdownType::popover, false);
    popoverView.open();
    const QPointer<QWidget> popover = popoverView.dropdown->popover();
    ASSERT_TRUE(popover);
    delete popoverView.dropdown;
    EXPECT_FALSE(popover);
}

} // namespace
} // namespace quarn::kit
