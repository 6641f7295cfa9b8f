/*
 * Drives the searchable checklist, and the sheet built around it, by clicks and typed keys, then
 * reads back the widgets and the chosen ids. The checklist and its owner share one binding: a tick
 * writes to it, and the owner's own writes show in the checkboxes. The sheet starts from given ids
 * and hands options out only through its confirm callback. Tests pick options by their index in
 * fruit() but rows by their index among those shown, and a search changes the latter, so
 * checkboxes are fetched again after each search.
 */
#include "designkit/Controls/DropdownOption.h"
#include "designkit/Controls/NoDataView.h"
#include "designkit/Controls/QuarnButton.h"
#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/QuarnCheckbox.h"
#include "designkit/Controls/QuarnListSelectionSheet.h"
#include "designkit/Controls/QuarnSearchBar.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

using Sheet = QuarnListSelectionSheet<DropdownOption>;

// Each call makes options with new ids, so a test must keep one list and index into it. The titles
// overlap in mixed letter case: "apple" is found in Apple and PINEAPPLE, and "AP" in Apricot as
// well.
std::vector<DropdownOption> fruit()
{
    std::vector<DropdownOption> options;
    for (const char* title : {"Apple", "banana", "PINEAPPLE", "Cherry", "Apricot"})
        options.emplace_back(UUID(), title);
    return options;
}

// Gathers the ids into a set, so comparisons with it don't depend on the order in which options
// were ticked.
OptionIds idsOf(std::initializer_list<DropdownOption> options)
{
    OptionIds ids;
    for (const DropdownOption& option : options)
        ids.insert(option.id());
    return ids;
}

// Reads the labels in row order, so a wrong filter and a changed order both show up in a
// comparison.
QStringList shownTitles(const QuarnListSelectionView& view)
{
    QStringList titles;
    for (const QuarnCheckbox* checkbox : view.checkboxes())
        titles << checkbox->titleLabel()->text();
    return titles;
}

// The inline checklist over an owner's set of ids, counting the owner's updates.
struct ChecklistWindow {
    ChecklistWindow(std::vector<DropdownOption> choices, OptionIds chosen)
        : options(std::move(choices))
        , selectedOptionIds(std::move(chosen))
    {
        auto* layout = new QVBoxLayout(&window);
        view = new QuarnListSelectionView(QStringLiteral("Fruit"), listSelectionItems(options), selectedOptionIds);
        layout->addWidget(view);
        // Connected after the view is built, so nothing done during construction is counted. Later
        // writes by the test itself do count, which is why tests set `updates` to 0 before the
        // step they measure.
        QObject::connect(&selectedOptionIds, &BindingNotifier::changed, [this] { ++updates; });
        test::showWindow(window, {360, 480});
    }

    // Replaces the current search. Typing adds to what the field holds, so the field is emptied
    // first, and the query is reset directly so that the result doesn't rest on the field passing
    // its clearing on. With no text to type, this just lifts the filter.
    void search(const QString& text)
    {
        view->searchBar()->field()->clear();
        view->searchQuery.set(QString());
        QTest::keyClicks(view->searchBar()->field(), text);
        // The new rows are shown and laid out by the event loop.
        QCoreApplication::processEvents();
    }
    QString capsule() const { return view->selectAllButton()->text(); }

    std::vector<DropdownOption> options;
    // Declared before the window so that it outlives the view: members are destroyed in reverse
    // order, and the window deletes the view as its child.
    Binding<OptionIds> selectedOptionIds;
    QWidget window;
    QuarnListSelectionView* view = nullptr;
    int updates = 0;
};

TEST(QuarnListSelectionView, ShowsTitleSearchAndOneCheckboxPerOption)
{
    ChecklistWindow list(fruit(), {});
    EXPECT_EQ(list.view->titleLabel()->text(), QStringLiteral("Fruit"));
    EXPECT_EQ(list.view->searchBar()->field()->placeholderText(), QStringLiteral("Search..."));
    EXPECT_NE(list.view->searchBar()->searchIcon(), nullptr);
    EXPECT_EQ(shownTitles(*list.view), (QStringList{"Apple", "banana", "PINEAPPLE", "Cherry", "Apricot"}));
    EXPECT_EQ(list.capsule(), QStringLiteral("Select All"));
    EXPECT_EQ(list.view->noDataView(), nullptr);

    // Beside each row lies the window's own backdrop.
    const QImage picture = test::snapshot(list.window);
    const QColor backdrop = list.window.palette().color(QPalette::Window);
    const QuarnCheckbox* row = list.view->checkboxes()[2];
    // The sample is a strip 20 pixels wide that begins 4 pixels right of the row and covers its
    // full height. The first wrong pixel ends the test, instead of one failure for each.
    const QPoint start = row->mapTo(&list.window, QPoint(row->width() + 4, 0));
    for (int y = start.y(); y < start.y() + row->height(); ++y)
        for (int x = start.x(); x < start.x() + 20; ++x)
            ASSERT_EQ(picture.pixelColor(x, y).rgb(), backdrop.rgb()) << x << "," << y;
    EXPECT_TRUE(test::containsColor(picture, Color::strokeColor().resolved(), {}, 8)) << "the outline";
}

// Tab walks the search field, the capsule button and every checkbox, each
// showing where the focus is; the list that scrolls them is no stop.
TEST(QuarnListSelectionView, EveryTabStopShowsTheFocus)
{
    ChecklistWindow list(fruit(), {});
    // The stops are compared by address, so a checkbox that Tab passes over is reported by its
    // text.
    const std::vector<QWidget*> stops = test::walkTabChainExpectingTheFocusShown(list.window);
    for (QuarnCheckbox* checkbox : list.view->checkboxes())
        EXPECT_NE(std::find(stops.begin(), stops.end(), checkbox), stops.end()) << checkbox->text().toStdString();
}

TEST(QuarnListSelectionView, CheckboxTogglesItsOptionInTheOwnersSet)
{
    ChecklistWindow list(fruit(), {});
    test::clickCentre(list.view->checkboxes()[3]);
    EXPECT_EQ(list.selectedOptionIds.value(), idsOf({list.options[3]}));
    EXPECT_TRUE(list.view->checkboxes()[3]->box()->isChecked());
    // The title is a second place to click: it toggles the same option, here taking the tick off
    // again.
    test::clickCentre(list.view->checkboxes()[3]->titleLabel());
    EXPECT_TRUE(list.selectedOptionIds.value().empty());
    EXPECT_FALSE(list.view->checkboxes()[3]->box()->isChecked());
    // The owner's changes show at once.
    list.selectedOptionIds.set(idsOf({list.options[0]}));
    EXPECT_TRUE(list.view->checkboxes()[0]->box()->isChecked());
}

TEST(QuarnListSelectionView, SelectAllTicksOnlyTheShownOptions)
{
    ChecklistWindow list(fruit(), {});
    list.selectedOptionIds.set(idsOf({list.options[3]})); // Cherry, hidden by the search
    // The owner's write above was counted too; from here on only the click on the capsule button
    // is measured.
    list.updates = 0;
    list.search(QStringLiteral("apple"));
    EXPECT_EQ(shownTitles(*list.view), (QStringList{"Apple", "PINEAPPLE"})) << "any letter case";
    EXPECT_EQ(list.capsule(), QStringLiteral("Select All"));
    test::clickCentre(list.view->selectAllButton());
    // Apple and PINEAPPLE join Cherry, which was ticked before the search hid it, so the set grows
    // instead of being replaced by the shown options.
    EXPECT_EQ(list.selectedOptionIds.value(), idsOf({list.options[0], list.options[2], list.options[3]}));
    EXPECT_EQ(list.updates, 2) << "one update per option";
    EXPECT_EQ(list.capsule(), QStringLiteral("Deselect All"));

    // With the filter lifted, the label is judged on all five options, of which three are ticked.
    list.search(QString());
    EXPECT_EQ(list.capsule(), QStringLiteral("Select All")) << "banana and Apricot are not ticked";
    EXPECT_TRUE(list.view->checkboxes()[3]->box()->isChecked());
    EXPECT_FALSE(list.view->checkboxes()[1]->box()->isChecked());
}

TEST(QuarnListSelectionView, DeselectAllUnticksOnlyTheShownOptions)
{
    ChecklistWindow list(fruit(), {});
    list.selectedOptionIds.set(idsOf({list.options[0], list.options[4], list.options[3]}));
    list.search(QStringLiteral("AP"));
    EXPECT_EQ(shownTitles(*list.view), (QStringList{"Apple", "PINEAPPLE", "Apricot"}));
    EXPECT_EQ(list.capsule(), QStringLiteral("Select All")) << "PINEAPPLE is not ticked";
    // Row 1 of the filtered list is PINEAPPLE, which is option 2 in the full list.
    test::clickCentre(list.view->checkboxes()[1]);
    EXPECT_EQ(list.capsule(), QStringLiteral("Deselect All")) << "every shown option is ticked; banana is not";
    test::clickCentre(list.view->selectAllButton());
    // Before the click Apple, PINEAPPLE, Apricot and Cherry were ticked; the three shown ones are
    // removed.
    EXPECT_EQ(list.selectedOptionIds.value(), idsOf({list.options[3]})) << "the hidden Cherry stays";
    EXPECT_EQ(list.capsule(), QStringLiteral("Select All"));
}

TEST(QuarnListSelectionView, SearchWithoutMatchShowsNoRecordsAndKeepsTheTicks)
{
    ChecklistWindow list(fruit(), {});
    list.selectedOptionIds.set(idsOf({list.options[1]}));
    list.search(QStringLiteral("kiwi"));
    ASSERT_NE(list.view->noDataView(), nullptr);
    EXPECT_EQ(list.view->noDataView()->message(), QStringLiteral("No Records Found"));
    EXPECT_TRUE(list.view->checkboxes().empty());
    // With no rows, "every shown option is ticked" would hold trivially, yet the label must still
    // offer to select.
    EXPECT_EQ(list.capsule(), QStringLiteral("Select All"));
    list.updates = 0;
    test::clickCentre(list.view->selectAllButton());
    EXPECT_EQ(list.updates, 0) << "nothing shown, nothing to select";

    list.search(QString());
    // The placeholder exists only while there are no rows, so it is asked for again after each
    // search; a pointer kept from before could be stale.
    EXPECT_EQ(list.view->noDataView(), nullptr);
    EXPECT_EQ(shownTitles(*list.view).size(), 5);
    EXPECT_TRUE(list.view->checkboxes()[1]->box()->isChecked());
}

TEST(QuarnListSelectionView, BlanksAreSearchedForLikeLetters)
{
    std::vector<DropdownOption> options{DropdownOption(UUID(), "Two words"), DropdownOption(UUID(), "One")};
    ChecklistWindow list(options, {});
    // A single blank matches only the title that contains one; if the query were trimmed, both
    // options would be shown.
    list.search(QStringLiteral(" "));
    EXPECT_EQ(shownTitles(*list.view), QStringList{"Two words"});
}

TEST(QuarnListSelectionView, NoOptionsShowNoRecords)
{
    ChecklistWindow list({}, {});
    ASSERT_NE(list.view->noDataView(), nullptr);
    // A plain "all of them" test gives true for an empty list, so the empty case must be told
    // apart.
    EXPECT_FALSE(list.view->allFilteredSelected());
    test::clickCentre(list.view->selectAllButton());
    EXPECT_EQ(list.updates, 0);
}

// A sheet over `options`, with what its callbacks received.
struct SheetWindow {
    // The sheet receives starting ids, not a binding of the owner's, so a choice gets back here
    // only through the first callback. Both callbacks capture `this`, so the struct must stay
    // where it was built.
    SheetWindow(std::vector<DropdownOption> choices, OptionIds initial)
        : options(std::move(choices))
    {
        auto* layout = new QVBoxLayout(&window);
        sheet = new Sheet(
            std::move(initial), QStringLiteral("Fruit"), options,
            [this](std::vector<DropdownOption> chosen) { submitted.push_back(std::move(chosen)); },
            [this] { ++cancels; });
        layout->addWidget(sheet);
        test::showWindow(window, {420, 560});
    }

    std::vector<DropdownOption> options;
    QWidget window;
    Sheet* sheet = nullptr;
    // One entry for each confirm, so the size counts the confirms, and submitting an empty choice
    // still leaves a trace.
    std::vector<std::vector<DropdownOption>> submitted;
    int cancels = 0;
};

TEST(QuarnListSelectionSheet, ConfirmHandsBackTheChosenInOptionOrderHiddenOnesIncluded)
{
    SheetWindow view(fruit(), {});
    EXPECT_EQ(view.sheet->cancelButton()->style(), QuarnButtonStyle::destructive);
    EXPECT_EQ(view.sheet->confirmButton()->style(), QuarnButtonStyle::primary);
    EXPECT_EQ(view.sheet->confirmButton()->width(), 130);
    EXPECT_FALSE(view.sheet->confirmButton()->isEnabled()) << "nothing chosen";
    QuarnListSelectionView* list = view.sheet->listSelection();
    // Ticks are made in the order Apricot, banana, Cherry, but the result must follow the options:
    // banana, Cherry, Apricot. When confirm is clicked, the search hides two of the three.
    test::clickCentre(list->checkboxes()[4]);
    test::clickCentre(list->checkboxes()[1]);
    QTest::keyClicks(list->searchBar()->field(), QStringLiteral("cherry"));
    // The filtered rows need a pass of the event loop to be laid out before one can be clicked;
    // row 0 is then Cherry.
    QCoreApplication::processEvents();
    test::clickCentre(list->checkboxes()[0]);
    EXPECT_TRUE(view.sheet->confirmButton()->isEnabled());
    test::clickCentre(view.sheet->confirmButton());
    ASSERT_EQ(view.submitted.size(), 1u);
    EXPECT_EQ(view.submitted[0], (std::vector{view.options[1], view.options[3], view.options[4]}));
    EXPECT_EQ(view.cancels, 0);
    EXPECT_TRUE(view.sheet->isVisible()) << "the caller closes it";
}

TEST(QuarnListSelectionSheet, CancelSubmitsNothing)
{
    SheetWindow view(fruit(), {});
    // The tick gives the sheet something it could submit, so the empty list below means that
    // cancel withheld it.
    test::clickCentre(view.sheet->listSelection()->checkboxes()[0]);
    test::clickCentre(view.sheet->cancelButton());
    EXPECT_EQ(view.cancels, 1);
    EXPECT_TRUE(view.submitted.empty());
}

TEST(QuarnListSelectionSheet, IdsOutsideTheOptionsEnableConfirmButAreNotSubmitted)
{
    const DropdownOption stranger(UUID(), "Durian");
    SheetWindow view(fruit(), idsOf({stranger}));
    // The button goes by whether any id is chosen, not by whether that id belongs to an option.
    ASSERT_TRUE(view.sheet->confirmButton()->isEnabled());
    test::clickCentre(view.sheet->listSelection()->checkboxes()[2]);
    test::clickCentre(view.sheet->confirmButton());
    ASSERT_EQ(view.submitted.size(), 1u);
    // Two ids are chosen by now, but only one has an option to hand back.
    EXPECT_EQ(view.submitted[0], std::vector{view.options[2]});

    SheetWindow empty({}, idsOf({stranger}));
    EXPECT_NE(empty.sheet->listSelection()->noDataView(), nullptr);
    test::clickCentre(empty.sheet->confirmButton());
    ASSERT_EQ(empty.submitted.size(), 1u);
    // A confirm callback must therefore be ready to receive an empty list.
    EXPECT_TRUE(empty.submitted[0].empty());
}

TEST(QuarnListSelectionSheet, ModifierPresentsAFreshSheetFromTheCurrentChoice)
{
    test::registerKitFonts();
    const std::vector<DropdownOption> options = fruit();
    Binding<bool> isPresented(false);
    Binding<std::vector<DropdownOption>> chosen(std::vector{options[2]});
    int cancels = 0;
    QWidget host;
    quarnListSelectionSheet<DropdownOption>(
        &host, isPresented, QStringLiteral("Fruit"), options, chosen,
        [&](std::vector<DropdownOption> submitted) {
            chosen.set(std::move(submitted));
            // This closes the sheet while its own confirm click is still being handled, so the
            // sheet must not be deleted on the spot.
            isPresented.set(false);
        },
        [&] { ++cancels; });
    test::showWindow(host, {200, 100});
    // Looks the sheet up under the host each time, because every presentation builds a new one and
    // an earlier pointer dies with its sheet.
    const auto openSheet = [&] { return host.findChild<QuarnListSelectionSheetBase*>(); };
    EXPECT_EQ(openSheet(), nullptr);

    isPresented.set(true);
    QuarnListSelectionSheetBase* first = openSheet();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first->window()));
    EXPECT_EQ(first->selectedOptionIds.value(), idsOf({options[2]}));
    // Leaves an unconfirmed tick on Apple, which the second presentation must not show.
    test::clickCentre(first->listSelection()->checkboxes()[0]);
    test::clickCentre(first->cancelButton());
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(first->isVisible()) << "cancel leaves closing to the caller";
    isPresented.set(false);
    EXPECT_FALSE(first->window()->isVisible());
    // Deferred deletion normally waits for the event loop, which this test doesn't run, so it is
    // carried out by hand. `first` must not be used after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openSheet(), nullptr) << "the sheet went with its presentation";

    isPresented.set(true);
    QuarnListSelectionSheetBase* second = openSheet();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->selectedOptionIds.value(), idsOf({options[2]})) << "the dropped tick is gone";
    // Confirming closes the window and may delete it, and a QPointer turns null in that case. The
    // last check accepts both a hidden window and a deleted one.
    const QPointer<QWidget> secondWindow = second->window();
    test::clickCentre(second->listSelection()->checkboxes()[4]);
    test::clickCentre(second->confirmButton());
    EXPECT_EQ(chosen.value(), (std::vector{options[2], options[4]}));
    EXPECT_FALSE(isPresented.value());
    EXPECT_TRUE(!secondWindow || !secondWindow->isVisible()) << "closed by the caller's callback";
}

} // namespace
} // namespace quarn::kit
