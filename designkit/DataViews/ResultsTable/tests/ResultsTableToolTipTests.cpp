// Cells whose text reads as markup: hovering one shows its text as it is,
// quickly, and opens nothing the text names.

#include "designkit/DataViews/ResultsTable/QuarnTableView.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"
#include "designkit/Theme/BoundedText.h"

#include "testing/MarkupEvidence.h"
#include "testing/Sanitizers.h"
#include "testing/StallMeter.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

namespace quarn::kit {
namespace {

using quarn::testing::Markup;
using quarn::testing::MarkupEvidence;

class MarkupCellToolTip : public ::testing::TestWithParam<Markup> {
protected:
    // The main thread's processor time within one stall may reach this; laying
    // out the nested tables takes seconds.
#ifdef QUARN_ADDRESS_SANITIZER
    static constexpr double stallBoundMilliseconds = 1000;
#else
    static constexpr double stallBoundMilliseconds = 300;
#endif

    void SetUp() override
    {
        view = std::make_unique<QuarnTableView>(dataWithName(200, text.toStdString()), searchText, isDateFilterEnabled,
                                                startDate, endDate, std::weak_ptr<QuarnTableViewDelegate>(),
                                                std::nullopt, QuarnNSTableMenuAction::allMenuOptions(), true);
        view->resize(900, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void TearDown() override { hideToolTip(); }

    QTableView& table() const { return *view->tableViewController()->tableView(); }

    QModelIndex nameCell(int row) const
    {
        return table().model()->index(row, *view->tableViewController()->model().columnIndex("Name"));
    }

    // Rests the pointer on the "Name" cell of `row`.
    void hover(int row)
    {
        const QPoint at = table().visualRect(nameCell(row)).center();
        QHelpEvent event(QEvent::ToolTip, at, table().viewport()->mapToGlobal(at));
        QApplication::sendEvent(table().viewport(), &event);
    }

    static void hideToolTip()
    {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    }

    MarkupEvidence evidence;
    const QString text = evidence.text(GetParam());
    Binding<std::string> searchText;
    Binding<bool> isDateFilterEnabled;
    Binding<std::optional<Date>> startDate;
    Binding<std::optional<Date>> endDate;
    std::unique_ptr<QuarnTableView> view;
};

TEST_P(MarkupCellToolTip, ShowsTheTextAsItIsWithinABoundedStallAndOpensNothing)
{
    ASSERT_LE(text.size(), paragraphTextBound) << "the whole text is the tool tip";
    // Laying the nested tables out takes minutes: a tool tip that would be
    // read as markup is not shown.
    ASSERT_EQ(quarn::testing::shownText(nameCell(2).data(Qt::ToolTipRole).toString()).toStdString(),
              text.toStdString());
    // The first tool tip of a program also loads its fonts and styles.
    hover(1);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Item 1");
    hideToolTip();

    EXPECT_LT(quarn::testing::busiestStallIn([&] { hover(2); }), stallBoundMilliseconds);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(quarn::testing::shownText(QToolTip::text()).toStdString(), text.toStdString());
    EXPECT_FALSE(evidence.opened()) << "the tool tip opened a file its text names";
}

INSTANTIATE_TEST_SUITE_P(Cells, MarkupCellToolTip, ::testing::ValuesIn(quarn::testing::everyMarkup),
                         quarn::testing::markupName);

} // namespace
} // namespace quarn::kit
