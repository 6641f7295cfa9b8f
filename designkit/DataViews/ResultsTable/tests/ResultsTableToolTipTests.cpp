// A cell's tool tip: text that reads as markup is shown as it is and opens
// nothing it names, ordinary text in any script is shown whole, and text Qt
// lays out slowly costs no more than plain letters.

#include "designkit/DataViews/ResultsTable/QuarnTableView.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"
#include "designkit/Theme/BoundedText.h"

#include "testing/MarkupEvidence.h"
#include "testing/ParagraphBound.h"
#include "testing/ShapedText.h"
#include "testing/TextSamples.h"
#include "testing/ThaanaFallback.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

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
    // which holds `letters` to measure it against.
    void showTextBesideLetters(const QString& text, int lettersRow, const QString& letters)
    {
        TableRows rows = dataWithName(200, text.toStdString())->rows();
        rows[lettersRow] = std::make_shared<ResultTableRow>("id3", RowData{{"Name", letters.toStdString()}});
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
    void SetUp() override { showTable(dataWithName(200, text.toStdString())); }

    void TearDown() override { hideToolTip(); }

    MarkupEvidence evidence;
    const QString text = evidence.text(GetParam());
};

TEST_P(MarkupCellToolTip, ShowsTheTextAsItIsAndOpensNothing)
{
    ASSERT_LE(text.size(), paragraphTextBound) << "the whole text is the tool tip";
    // Laying the nested tables out takes minutes: a tool tip that would be
    // read as markup is not shown.
    ASSERT_EQ(quarn::testing::shownText(nameCell(2).data(Qt::ToolTipRole).toString()).toStdString(),
              text.toStdString());
    hover(2);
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

    void SetUp() override { showTextBesideLetters(line, lettersRow, QString(line.size(), 'a')); }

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

    void SetUp() override { showTextBesideLetters(costly, plainRow, quarn::testing::lettersAsManyAsShownOf(GetParam())); }

    void TearDown() override { hideToolTip(); }

    // The characters Qt shapes while the tool tip of `row` is shown, which is
    // put in `shown`.
    std::uint64_t shapedHovering(int row, QString* shown = nullptr)
    {
        const std::uint64_t shaped = quarn::testing::charactersShapedIn([&] {
            hover(row);
            QCoreApplication::processEvents();
        });
        EXPECT_TRUE(QToolTip::isVisible()) << "row " << row;
        if (shown != nullptr)
            *shown = QToolTip::text();
        hideToolTip();
        return shaped;
    }

    const QString costly = GetParam().text();
};

// A user rests the pointer on a cell of thousands of flags, emoji families,
// characters no font covers, Tibetan stacks or keycaps: the tool tip shows the
// most of them a paragraph shows, laying out about as much text as for a
// plain cell of as many letters, and the cell keeps them all.
TEST_P(CostlyCellToolTip, LaysOutAboutAsMuchAsLettersAsManyAsAParagraphShows)
{
    // The first tool tip of a program also loads its fonts and styles.
    hover(1);
    hideToolTip();
    const std::uint64_t plain = shapedHovering(plainRow);
    QString shownTip;
    const std::uint64_t costlyShaped = shapedHovering(costlyRow, &shownTip);
    std::cout << GetParam().name << ": " << costlyShaped << " characters shaped hovering, " << plain
              << " hovering a plain cell\n";
    ASSERT_GT(plain, 0U);
    EXPECT_LE(costlyShaped, quarn::testing::mostShapedFor(GetParam(), plain));

    const QString tip = nameCell(costlyRow).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(shownTip, tip);
    EXPECT_EQ(quarn::testing::shownText(tip).toStdString(), quarn::testing::mostShownOf(GetParam()).toStdString());
    EXPECT_EQ(nameCell(costlyRow).data(ResultsTableModel::WholeTextRole).toString(), costly);
}

INSTANTIATE_TEST_SUITE_P(Cells, CostlyCellToolTip, ::testing::ValuesIn(quarn::testing::allCostlyTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::kit
