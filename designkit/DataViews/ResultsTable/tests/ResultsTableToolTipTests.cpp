// Cells whose text reads as markup: hovering one shows its text as it is,
// quickly, and opens nothing the text names.

#include "designkit/DataViews/ResultsTable/QuarnTableView.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"
#include "designkit/Theme/BoundedText.h"

#include "testing/MarkupEvidence.h"
#include "testing/Sanitizers.h"
#include "testing/RunFigures.h"
#include "testing/ShapedText.h"
#include "testing/StallMeter.h"
#include "testing/TextSamples.h"
#include "testing/ThaanaFallback.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <iostream>

namespace quarn::kit {
namespace {

using quarn::testing::Markup;
using quarn::testing::MarkupEvidence;

// A results table of 200 rows in a window, whose "Name" cells are hovered as
// a user rests the pointer on them.
class HoveredTable {
protected:
    void showTable(std::shared_ptr<MemoryTableData> data)
    {
        view = std::make_unique<QuarnTableView>(std::move(data), searchText, isDateFilterEnabled, startDate, endDate,
                                                std::weak_ptr<QuarnTableViewDelegate>(), std::nullopt,
                                                QuarnNSTableMenuAction::allMenuOptions(), true);
        view->resize(900, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // A table whose "Name" cells hold `text`, but for the row `lettersRow`,
    // which holds as many code units of plain letters to measure it against.
    void showTextBesideLetters(const QString& text, int lettersRow)
    {
        TableRows rows = dataWithName(200, text.toStdString())->rows();
        rows[lettersRow] = std::make_shared<ResultTableRow>("id3", RowData{{"Name", std::string(text.size(), 'a')}});
        showTable(std::make_shared<MemoryTableData>(std::vector<std::string>{"Record No.", "Name", "Size", "Note"},
                                                    std::move(rows)));
    }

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

    Binding<std::string> searchText;
    Binding<bool> isDateFilterEnabled;
    Binding<std::optional<Date>> startDate;
    Binding<std::optional<Date>> endDate;
    std::unique_ptr<QuarnTableView> view;
};

class MarkupCellToolTip : public ::testing::TestWithParam<Markup>, protected HoveredTable {
protected:
    // The main thread's processor time within one stall may reach this; laying
    // out the nested tables takes seconds.
#ifdef QUARN_ADDRESS_SANITIZER
    static constexpr double stallBoundMilliseconds = 1000;
#else
    static constexpr double stallBoundMilliseconds = 300;
#endif

    void SetUp() override { showTable(dataWithName(200, text.toStdString())); }

    void TearDown() override { hideToolTip(); }

    MarkupEvidence evidence;
    const QString text = evidence.text(GetParam());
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

class OrdinaryCellToolTip : public ::testing::TestWithParam<quarn::testing::TextSample>, protected HoveredTable {
protected:
    void SetUp() override
    {
        quarn::testing::sayWhetherThaanaFallbackIsNameless();
        showTable(dataWithName(200, GetParam().text.toStdString()));
    }

    void TearDown() override { hideToolTip(); }
};

// Prose in any script, Thaana among them, and messages with emoji through
// them: the tool tip is the whole cell.
TEST_P(OrdinaryCellToolTip, ShowsTheWholeText)
{
    hover(2);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(quarn::testing::shownText(QToolTip::text()).toStdString(), GetParam().text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cells, OrdinaryCellToolTip, ::testing::ValuesIn(quarn::testing::ordinaryTexts()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Thaana, OrdinaryCellToolTip, ::testing::ValuesIn(quarn::testing::thaanaTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

class FirstShownToolTip : public ::testing::Test, protected HoveredTable {
protected:
    static constexpr int linesRow = 2;
    static constexpr int lettersRow = 3;

    void SetUp() override { showTextBesideLetters(line, lettersRow); }

    void TearDown() override { hideToolTip(); }

    // The characters Qt shapes while the tool tip of `row` is first shown.
    std::uint64_t shapedHovering(int row)
    {
        const std::uint64_t shaped = quarn::testing::charactersShapedIn([&] {
            hover(row);
            QCoreApplication::processEvents();
        });
        EXPECT_TRUE(QToolTip::isVisible()) << "row " << row;
        hideToolTip();
        return shaped;
    }

    const QString line = quarn::testing::fortyScriptLine();
};

// The first tool tip of a line in forty scripts: bounding it lays nothing
// out, and the tool tip lays it out as often as it lays out letters.
TEST_F(FirstShownToolTip, LaysALineInFortyScriptsOutAsOftenAsLetters)
{
    // The first tool tip of a program also loads its fonts and styles.
    hover(1);
    hideToolTip();
    const std::uint64_t letters = shapedHovering(lettersRow);
    const std::uint64_t scripts = shapedHovering(linesRow);
    EXPECT_EQ(quarn::testing::shownText(nameCell(linesRow).data(Qt::ToolTipRole).toString()), line);
    // Each layout shapes each character once, a surrogate pair as one.
    const auto layouts = [](std::uint64_t shaped, const QString& text) {
        return static_cast<double>(shaped) / static_cast<double>(text.toUcs4().size());
    };
    std::cout << "the tool tip laid letters out " << layouts(letters, QString(line.size(), 'a'))
              << " times, the line in forty scripts " << layouts(scripts, line) << " times\n";
    ASSERT_GT(letters, 0U);
    EXPECT_LE(layouts(scripts, line), layouts(letters, QString(line.size(), 'a')));
    const QString another = line.chopped(1);
    EXPECT_EQ(quarn::testing::charactersShapedIn([&] { boundedParagraph(another); }), 0U)
        << "the bound of a line not shown before laid it out";
}

// A cell of text Qt lays out slowly beside a plain cell of as many code units.
class CostlyCellToolTip : public ::testing::TestWithParam<quarn::testing::CostlyText>, protected HoveredTable {
protected:
    static constexpr int costlyRow = 2;
    static constexpr int plainRow = 3;

    void SetUp() override { showTextBesideLetters(costly, plainRow); }

    void TearDown() override { hideToolTip(); }

    // The main thread's processor time of the stall hovering `row` causes, the
    // tool tip shown.
    double hoverStall(int row)
    {
        const double stall = quarn::testing::busiestStallIn([&] { hover(row); });
        EXPECT_TRUE(QToolTip::isVisible()) << "row " << row;
        shownTip = QToolTip::text();
        hideToolTip();
        return stall;
    }

    const QString costly = GetParam().text();
    QString shownTip;
};

// A user rests the pointer on a cell of thousands of flags, emoji families,
// characters no font covers, hieroglyphs or Tibetan stacks: the tool tip shows
// at once the part of them a paragraph shows, and the cell keeps them all.
TEST_P(CostlyCellToolTip, IsShownAboutAsQuicklyAsAPlainCellOfAsManyCodeUnits)
{
    // The first tool tip of a program also loads its fonts and styles.
    hoverStall(1);
    quarn::testing::RunFigures plain;
    quarn::testing::RunFigures costlyStalls;
    for (int run = 0; run < 3; ++run) {
        plain.runs.push_back(hoverStall(plainRow));
        costlyStalls.runs.push_back(hoverStall(costlyRow));
    }
    std::cout << GetParam().name << ": hovered in " << costlyStalls.text() << ", a plain cell in " << plain.text()
              << " (least/median/most of 3, processor time of the main thread)\n";
    // A stall this short passes unnoticed; laying out all of the cell's first
    // 4 096 code units takes from a tenth of a second to over a second.
    constexpr double unnoticedMilliseconds = 100;
    EXPECT_LT(costlyStalls.least(), std::max(unnoticedMilliseconds, 3 * plain.least()));

    const QString tip = nameCell(costlyRow).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(shownTip, tip);
    // Whether the text is cut depends on its characters and the installed fonts; what
    // is shown is a beginning of whole clusters, marked when it is cut.
    const QString shown = tip == costly ? tip : tip.chopped(1);
    EXPECT_TRUE(tip == costly || tip.endsWith(QChar(0x2026)));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(costly.startsWith(shown)) << "a beginning of the cell";
    EXPECT_EQ(shown.size() % GetParam().cluster.size(), 0) << "whole clusters";
    EXPECT_EQ(nameCell(costlyRow).data(ResultsTableModel::WholeTextRole).toString(), costly);
}

INSTANTIATE_TEST_SUITE_P(Cells, CostlyCellToolTip, ::testing::ValuesIn(quarn::testing::allCostlyTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::kit
