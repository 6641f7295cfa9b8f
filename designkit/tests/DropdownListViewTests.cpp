/*
 * Checks the option list whose chosen options live outside it in a binding, and the mock options
 * that feed it. ListWindow shows such a list and logs each tap together with the binding's value
 * at that moment, which lets a test tell whether the list was updated before the callback ran. A
 * row can be marked through the single selected option or through the bound list, and a bound list
 * that is null, unlike an empty one, is not written by taps. The later tests cover dividers, rows
 * made on demand and a list without options.
 */
#include "designkit/Controls/DropdownOption.h"
#include "designkit/Controls/QuarnDropdownListView.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

using ListView = QuarnDropdownListView<DropdownOption>;
using Chosen = ListView::SelectedOptions;

// A list over `options` in a shown window; every tap is written down along
// with what the bound list held at that moment.
struct ListWindow {
    ListWindow(std::vector<DropdownOption> options, std::optional<DropdownOption> selected, Chosen chosen,
               QSize size = {320, 260})
        : selectedOptions(std::move(chosen))
    {
        // The list is made in the body, when the members its callback reaches through `this` are
        // ready. The layout hands it to `window`, which deletes it.
        auto* layout = new QVBoxLayout(&window);
        list = new ListView(std::move(options), std::move(selected), selectedOptions, {},
                            [this](const DropdownOption& option) {
                                taps.push_back({option, selectedOptions.value()});
                            });
        layout->addWidget(list);
        test::showWindow(window, size);
    }

    void tap(int index) { test::clickCentre(list->rows()->row(index)); }
    bool marked(int index) { return list->rows()->row(index)->isMarked(); }

    struct Tap {
        DropdownOption option;
        Chosen chosenThen;
    };
    // Declared before `window` so that it is destroyed after it: the list inside the window is
    // gone before the binding it uses.
    Binding<Chosen> selectedOptions;
    QWidget window;
    ListView* list = nullptr;
    std::vector<Tap> taps;
};

// Identifiers differ between two reads, so options from separate reads never compare equal here
// despite equal titles. Tests that compare options therefore keep one read and index into it.
TEST(DropdownOption, MockOptionsAreTenFreshOptionsOnEveryRead)
{
    const std::vector<DropdownOption> first = DropdownOption::mockOptions();
    const std::vector<DropdownOption> second = DropdownOption::mockOptions();
    ASSERT_EQ(first.size(), 10u);
    ASSERT_EQ(second.size(), 10u);
    for (std::size_t index = 0; index < first.size(); ++index) {
        EXPECT_EQ(first[index].title(), "Option " + std::to_string(index + 1));
        EXPECT_EQ(first[index].title(), second[index].title());
        EXPECT_NE(first[index].id(), second[index].id());
    }
    EXPECT_NE(first, second);
}

// The bound list starts empty, not null, which is what lets a tap write to it. The second tap
// leaves it empty again, not null.
TEST(QuarnDropdownListView, MultipleSelectionTogglesAndCallsBackAfterTheUpdate)
{
    const auto options = DropdownOption::mockOptions();
    ListWindow view(options, std::nullopt, std::vector<DropdownOption>{});
    view.tap(2);
    ASSERT_EQ(view.taps.size(), 1u);
    EXPECT_EQ(view.taps[0].option, options[2]);
    EXPECT_EQ(view.taps[0].chosenThen, Chosen(std::vector{options[2]})) << "the list was updated first";
    EXPECT_TRUE(view.marked(2));
    view.tap(2);
    EXPECT_EQ(view.selectedOptions.value(), Chosen(std::vector<DropdownOption>{}));
    EXPECT_FALSE(view.marked(2));
    EXPECT_EQ(view.taps.size(), 2u);
}

TEST(QuarnDropdownListView, SingleSelectionLeavesTheBoundListAloneAndMarksBySelectedId)
{
    const auto options = DropdownOption::mockOptions();
    // Same identifier, other title: still the chosen one.
    const DropdownOption renamed(options[1].id(), "Renamed");
    ListWindow view(options, renamed, std::nullopt);
    EXPECT_TRUE(view.marked(1));
    EXPECT_FALSE(view.marked(0));
    EXPECT_EQ(view.list->rows()->row(1)->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The tap is reported, but the null list stays null and the mark does not move to row 4, since
    // nobody replaced the selected option.
    view.tap(4);
    EXPECT_EQ(view.selectedOptions.value(), std::nullopt);
    ASSERT_EQ(view.taps.size(), 1u);
    EXPECT_EQ(view.taps[0].option, options[4]);
    EXPECT_FALSE(view.marked(4)) << "the owner replaces the single choice, not the list";
}

// The list starts as twin, option 3, option 0, where the first and last share an identifier. The
// tap takes out the twin and leaves option 3 and option 0, so row 0 stays marked.
TEST(QuarnDropdownListView, ATapRemovesOnlyTheFirstOfTwoEqualIdentifiers)
{
    const auto options = DropdownOption::mockOptions();
    const DropdownOption twin(options[0].id(), "Twin");
    ListWindow view(options, std::nullopt, std::vector{twin, options[3], options[0]});
    view.tap(0);
    EXPECT_EQ(view.selectedOptions.value(), Chosen(std::vector{options[3], options[0]}));
    EXPECT_TRUE(view.marked(0));
}

TEST(QuarnDropdownListView, SelectedAndBoundListMarkRowsTogether)
{
    const auto options = DropdownOption::mockOptions();
    ListWindow view(options, options[0], std::vector{options[1]});
    EXPECT_TRUE(view.marked(0));
    EXPECT_TRUE(view.marked(1));
    EXPECT_FALSE(view.marked(2));
}

// The rows are options 0, 1, 2 and 1 again. Row 1 equals the last one and so loses its divider
// too.
TEST(QuarnDropdownListView, NoDividerUnderAnOptionEqualToTheLast)
{
    auto options = DropdownOption::mockOptions();
    options.erase(options.begin() + 3, options.end());
    options.push_back(options[1]);
    ListWindow view(options, std::nullopt, std::nullopt, {320, 400});
    // Asks for each row so that all four exist before their dividers are collected.
    for (int index = 0; index < 4; ++index)
        view.list->rows()->row(index);
    const QList<QFrame*> dividers = view.list->rows()->widget()->findChildren<QFrame*>(QStringLiteral("divider"));
    std::vector<int> below;
    for (const QFrame* divider : dividers)
        below.push_back(divider->y());
    // findChildren promises no order from top to bottom, so the positions are sorted before they
    // are compared.
    std::ranges::sort(below);
    // The distance from one row to the next. Were it 40, the dividers would have to lie at 39 and
    // 119, the last line of rows 0 and 2.
    const int pitch = view.list->rows()->row(1)->y() - view.list->rows()->row(0)->y();
    EXPECT_EQ(below, (std::vector<int>{pitch - 1, 3 * pitch - 1})) << "under the first and third rows only";
}

TEST(QuarnDropdownListView, RowsAreMadeAsTheyScrollIntoView)
{
    std::vector<DropdownOption> options;
    for (int number = 0; number < 200; ++number)
        options.emplace_back(UUID(), "Row " + std::to_string(number));
    ListWindow view(options, std::nullopt, std::nullopt, {320, 200});
    const std::size_t madeAtFirst = view.list->rows()->madeRows().size();
    EXPECT_LT(madeAtFirst, 20u);
    EXPECT_TRUE(view.list->rows()->verticalScrollBar()->isVisible());
    // The jump to the end skips the middle rows. They must stay unmade, which the bound of 40 out
    // of 200 checks.
    view.list->rows()->verticalScrollBar()->setValue(view.list->rows()->verticalScrollBar()->maximum());
    EXPECT_TRUE(view.list->rows()->madeRows().contains(199));
    EXPECT_LT(view.list->rows()->madeRows().size(), 40u);
}

TEST(QuarnDropdownListView, NoOptionsShowAnEmptyArea)
{
    ListWindow view({}, std::nullopt, std::nullopt);
    EXPECT_EQ(view.list->rows()->rowCount(), 0);
    EXPECT_TRUE(view.list->rows()->widget()->findChildren<QWidget*>().isEmpty());
}

} // namespace
} // namespace quarn::kit
