/*
 * Lays a document out on pages and draws them with cairo, in three passes: paginate measures every
 * content entry and decides which lines and rows go on which page, shape typesets just those
 * lines, and drawPage puts the result on a context. The constructor must settle the content area
 * first, because all passes measure and place against it. The passes share no other state than the
 * page plan and the shaped blocks, which are matched by position: block lists follow the order of
 * the placements, and table cells follow row piece by row piece. Measuring and drawing therefore
 * have to use the same widths, paddings and order of entries.
 */
#include "core/Services/ReportServices/PDF/PDFPageLayout.h"

#include <cairo.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace quarn::pdf {

namespace {

// Slack for comparing sums of heights. Adding many doubles leaves rounding errors, and without it
// a row that exactly fills the rest of a page could be sent to the next one.
constexpr double tolerance = 0.001;

bool isHeader(Container container)
{
    return container == Container::headerLeft || container == Container::headerCenter
           || container == Container::headerRight;
}

bool isFooter(Container container)
{
    return container == Container::footerLeft || container == Container::footerCenter
           || container == Container::footerRight;
}

void setColor(cairo_t* context, const Color& color)
{
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
}

void strokeLine(cairo_t* context, const LineStyle& style, double x0, double y0, double x1, double y1)
{
    // An invisible style returns before the context is touched, so its colour and line width stay
    // as they were.
    if (!style.isVisible())
        return;
    setColor(context, style.color);
    cairo_set_line_width(context, style.width);
    cairo_move_to(context, x0, y0);
    cairo_line_to(context, x1, y1);
    cairo_stroke(context);
}

// Only adds the outline to the current path; the caller decides whether to stroke it or clip to
// it.
void roundedRectangle(cairo_t* context, double x, double y, double width, double height, double radius)
{
    // Two corners share each side, so a radius can be at most half the shorter side: 15 on a box
    // of 100 by 20 becomes 10.
    radius = std::clamp(radius, 0.0, std::min(width, height) / 2);
    if (radius <= 0) {
        cairo_rectangle(context, x, y, width, height);
        return;
    }
    // Without a new sub-path, cairo_arc would first draw a line from the current point to the
    // start of the arc. The four arcs run clockwise from the top right corner, and cairo joins
    // each to the one before with a straight side.
    cairo_new_sub_path(context);
    cairo_arc(context, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(context, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(context, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(context, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(context);
}

// Styled content keeps its own fonts and colours, and the cell style's font and text colour apply
// to plain strings alone. Any other content gives an empty text.
StyledText cellText(const TableCell& cell, const CellStyle& style)
{
    if (const auto* styled = std::get_if<StyledText>(&cell.content))
        return *styled;
    if (const auto* plain = std::get_if<std::string>(&cell.content))
        return StyledText(*plain, style.font, style.textColor);
    return {};
}

// Takes the largest value that still fits again and again, so the table must stay in descending
// order with the subtractive pairs in it. 14 takes 10, then 4, and gives "xiv"; 0 gives an empty
// text.
std::string lowercaseRoman(std::size_t number)
{
    static const std::pair<std::size_t, const char*> numerals[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
    std::string text;
    for (const auto& [value, numeral] : numerals) {
        for (; number >= value; number -= value)
            text += numeral;
    }
    return text;
}

// Page 3 of 12 reads "iii" in the Roman style, which leaves out the total, and "3 - 12" otherwise.
StyledText pageNumberText(const PageNumbering& numbering, std::size_t page, std::size_t pages)
{
    const std::string text = numbering.style == PageNumberStyle::lowercaseRoman
                                 ? lowercaseRoman(page)
                                 : std::to_string(page) + " - " + std::to_string(pages);
    return StyledText(text, numbering.font, numbering.color);
}

// The row is the index in the whole table, not on the page, so a row that continues on a later
// page keeps its style. The table must have a style, as it is dereferenced unchecked.
const CellStyle& styleOf(const Table& table, std::size_t row, std::size_t column)
{
    return table.style()->cellStyle(static_cast<int>(row), static_cast<int>(column),
                                    static_cast<int>(table.rowCount()));
}

// Keeps the count between 0 and the number of rows, so that it can be used to index the rows: 3
// header rows asked of a table with 2 give 2.
std::size_t headerRowCount(const Table& table)
{
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(table.style()->columnHeaderCount, 0)),
                                 table.rowCount());
}

// Runs `work` on `threads` threads at once, the calling thread with `own` and
// each other one with a typesetter of its own; an exception of any is thrown
// again once all have ended.
void runOnThreads(std::size_t threads, const Typesetter& own, const std::function<void(const Typesetter&)>& work)
{
    // Guards the failure, which several threads may want to set. The first to get the lock wins
    // and later exceptions are dropped.
    std::mutex mutex;
    std::exception_ptr failure;
    const auto guarded = [&](const Typesetter* given) {
        try {
            if (given != nullptr) {
                work(*given);
            } else {
                // Built inside the try block, so that a failing constructor is reported like a
                // failing job. An exception that left the thread's function would end the whole
                // program.
                const Typesetter typesetter;
                work(typesetter);
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    {
        // The threads join when this vector is destroyed at the end of the block, also if starting
        // one of them throws. That is why the failure can be read below without the lock. The
        // mutex and the failure are declared earlier because the threads refer to them until then.
        std::vector<std::jthread> others;
        for (std::size_t thread = 1; thread < threads; ++thread)
            others.emplace_back(guarded, nullptr);
        guarded(&own);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

// The left containers, and any not named here, fall to the default.
HorizontalAlignment alignment(Container container)
{
    switch (container) {
    case Container::headerCenter:
    case Container::contentCenter:
    case Container::footerCenter: return HorizontalAlignment::center;
    case Container::headerRight:
    case Container::contentRight:
    case Container::footerRight: return HorizontalAlignment::right;
    default: return HorizontalAlignment::left;
    }
}

std::size_t availableProcessors()
{
    cpu_set_t processors;
    CPU_ZERO(&processors);
    // Counts the processors this thread may run on, which can be fewer than the machine has: when
    // bound to 2 of 16 it gives 2. The fallback may report 0 when the number is unknown, hence the
    // minimum of 1.
    if (sched_getaffinity(0, sizeof processors, &processors) == 0)
        return static_cast<std::size_t>(std::max(CPU_COUNT(&processors), 1));
    return std::max(std::thread::hardware_concurrency(), 1U);
}

// The order of the steps matters: the slot heights are found by breaking text at contentWidth_,
// and the top and bottom of the content area depend on the slot heights.
PageLayout::PageLayout(const Document& document, const Typesetter& typesetter)
    : document_(document)
    , typesetter_(typesetter)
{
    const auto& margins = document.margins();
    const auto& size = document.format().size;
    contentX_ = margins.left;
    contentWidth_ = std::max(size.width - margins.left - margins.right, 1.0);
    headerHeight_ = headerHeight();
    footerHeight_ = footerHeight();
    // The gap is added only for a header that takes up height. With a top margin of 40 and no
    // header, the content starts at 40 exactly.
    contentTop_ = margins.top + headerHeight_ + (headerHeight_ > 0 ? slotSpacing : 0);
    contentBottom_ = size.height - margins.bottom - footerHeight_ - (footerHeight_ > 0 ? slotSpacing : 0);
    if (contentBottom_ - contentTop_ < 72)
        throw DocumentError("The page has no room left for content between its margins, header and footer.");
}

// Stacks the entries of one container. Only text, space and lines count, and drawSlot draws the
// same kinds in the same order; a kind added to one must be added to the other, or the slot would
// run out of the height kept for it.
double PageLayout::slotHeight(Container container, bool withPageNumber) const
{
    double height = 0;
    for (const auto& entry : document_.entries()) {
        if (entry.container != container)
            continue;
        if (const auto* text = std::get_if<StyledText>(&entry.item))
            height += typesetter_.typeset(*text, contentWidth_, alignment(container)).height();
        else if (const auto* space = std::get_if<Document::Space>(&entry.item))
            height += space->points;
        else if (const auto* line = std::get_if<Document::HorizontalLine>(&entry.item))
            height += line->style.width;
    }
    // The number of pages is known only after paginating, which itself needs this height, so the
    // text of page 1 of 1 stands in for all page numbers.
    if (withPageNumber && document_.pageNumbering && document_.pageNumbering->container == container)
        height += typesetter_.typeset(pageNumberText(*document_.pageNumbering, 1, 1), contentWidth_,
                                      alignment(container)).height();
    return height;
}

double PageLayout::headerHeight() const
{
    // The three slots start at the same top and lie over the same width, so the tallest decides
    // the height rather than the sum.
    return std::max({slotHeight(Container::headerLeft, true), slotHeight(Container::headerCenter, true),
                     slotHeight(Container::headerRight, true)});
}

double PageLayout::footerHeight() const
{
    return std::max({slotHeight(Container::footerLeft, true), slotHeight(Container::footerCenter, true),
                     slotHeight(Container::footerRight, true)});
}

// Turns the width fractions into positions along the page: fractions 0.25 and 0.75 of a width of
// 400 starting at 50 give a box at 50 that is 100 wide and one at 150 that is 300 wide.
std::vector<PageLayout::Box> PageLayout::columnBoxes(const Table& table) const
{
    std::vector<Box> boxes;
    double x = contentX_;
    for (double fraction : table.widths()) {
        boxes.push_back({x, fraction * contentWidth_});
        x += fraction * contentWidth_;
    }
    return boxes;
}

// Both measuring and typesetting take the width from here. Were they to differ, lines would break
// elsewhere and the planned line ranges would no longer match.
double PageLayout::cellWidth(const Table& table, std::size_t column) const
{
    return table.widths()[column] * contentWidth_ - 2 * cellPaddingX;
}

// Returns one block for each column, even for a cell with nothing to show, because drawTable finds
// a cell by counting columns.
std::vector<TextBlock> PageLayout::typesetRow(const Typesetter& typesetter, const Table& table, const RowPiece& piece) const
{
    std::vector<TextBlock> cells;
    for (std::size_t column = 0; column < table.columnCount(); ++column) {
        const auto& cell = table.cell(piece.row, column);
        const auto& lines = piece.cellLines[column];
        if (lines.first >= lines.last)
            cells.emplace_back(); // a cell whose lines all went on earlier pages
        else
            cells.push_back(typesetter.typeset(cellText(cell, styleOf(table, piece.row, column)), cellWidth(table, column),
                                               cell.alignment.horizontal, lines.from, lines.end));
    }
    return cells;
}

// The result is indexed by row and then by column. It gets its full size before the threads start,
// and each row is filled by one thread alone, so the writes need no lock.
std::vector<std::vector<LineMetrics>> PageLayout::measureRows(const Table& table, std::size_t threads) const
{
    std::vector<std::vector<LineMetrics>> rows(table.rowCount());
    // Rows are handed out in runs, so threads seldom meet at the counter.
    constexpr std::size_t run = 32;
    std::atomic<std::size_t> next{0};
    // More threads than runs would find no work: 70 rows make 3 runs, so at most 3 threads are
    // used.
    runOnThreads(std::clamp<std::size_t>(threads, 1, (rows.size() + run - 1) / run), typesetter_,
                 [&](const Typesetter& typesetter) {
                     // Each fetch_add claims a run that no other thread gets. With 40 rows the
                     // claims are rows 0 to 31, then 32 to 39, and a claim starting at 64 ends the
                     // loop.
                     for (std::size_t first = next.fetch_add(run); first < rows.size(); first = next.fetch_add(run)) {
                         for (std::size_t row = first; row < std::min(first + run, rows.size()); ++row) {
                             rows[row].reserve(table.columnCount());
                             for (std::size_t column = 0; column < table.columnCount(); ++column)
                                 rows[row].push_back(typesetter.measure(
                                     cellText(table.cell(row, column), styleOf(table, row, column)), cellWidth(table, column)));
                         }
                     }
                 });
    return rows;
}

// The tallest cell sets the height. Padding is added even when all cells are empty.
double PageLayout::rowHeight(const std::vector<LineMetrics>& cells)
{
    double height = 0;
    for (const auto& cell : cells)
        height = std::max(height, cell.height());
    return height + 2 * cellPaddingY;
}

Size PageLayout::imageSize(const ImageItem& item) const
{
    // At least 1, since both are divisors below.
    const double pixelWidth = std::max(item.image.pixelWidth(), 1);
    const double pixelHeight = std::max(item.image.pixelHeight(), 1);
    // Without a given size the box equals the pixel size, so each kind of fit gives a scale of 1
    // and a pixel takes one unit of the page.
    const Size box = item.size.value_or(Size{pixelWidth, pixelHeight});
    double scale = 1;
    // The proportions are kept, and the fit picks the side that decides. A picture of 400 by 200
    // in a box of 100 by 100 becomes 100 by 50 for width, 200 by 100 for height, and 100 by 50 for
    // both, where the smaller scale wins.
    switch (item.sizeFit) {
    case ImageSizeFit::width: scale = box.width / pixelWidth; break;
    case ImageSizeFit::height: scale = box.height / pixelHeight; break;
    case ImageSizeFit::widthHeight: scale = std::min(box.width / pixelWidth, box.height / pixelHeight); break;
    }
    Size size{pixelWidth * scale, pixelHeight * scale};
    // The height shrinks in proportion: 800 by 400 in a column of 500 becomes 500 by 250. The
    // height is not limited here.
    if (size.width > contentWidth_) // never wider than the column
        size = {contentWidth_, size.height * contentWidth_ / size.width};
    return size;
}

// Centred across the whole content width, wherever the picture itself is aligned. Pagination and
// drawing both call this, so the height reserved is the height drawn.
std::optional<TextBlock> PageLayout::typesetCaption(const ImageItem& item) const
{
    if (!item.caption)
        return std::nullopt;
    return typesetter_.typeset(StyledText(*item.caption, Font::system(12), Color::black()), contentWidth_,
                               HorizontalAlignment::center);
}

// The first pass: the cursor runs down the content area of the current page and
// every entry is placed whole or broken between its lines or rows.
class PageLayout::Paginator {
public:
    Paginator(const PageLayout& layout, std::size_t threads)
        : layout_(layout)
        , threads_(threads)
        , y_(layout.contentTop_)
    {
        // There is a current page from the start, which the use of pages_.back() relies on. A
        // document without content therefore still gets one empty page.
        pages_.emplace_back();
    }

    // Moves the pages out, so it can be called once for each Paginator.
    std::vector<PagePlan> run()
    {
        const auto& entries = layout_.document_.entries();
        // The index counts header and footer entries too, because placements refer to the
        // document's full list of entries.
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const auto& entry = entries[index];
            if (isHeader(entry.container) || isFooter(entry.container))
                continue;
            std::visit([&](const auto& item) { place(index, entry.container, item); }, entry.item);
        }
        return std::move(pages_);
    }

private:
    // Can be negative: an item taller than the page leaves the cursor below the content area, and
    // what follows then no longer fits.
    double available() const { return layout_.contentBottom_ - y_; }
    // Tells whether a new page could still help. Something that does not fit even here has to be
    // placed anyway, or pages would be added without end or left empty.
    bool atPageTop() const { return y_ <= layout_.contentTop_ + tolerance; }

    void newPage()
    {
        pages_.emplace_back();
        y_ = layout_.contentTop_;
    }

    // The height must be final by now, as the cursor jumps to the end of the placement. For a
    // table the cursor has already moved row by row, and this confirms the same position.
    void commit(Placement placement)
    {
        y_ = placement.y + placement.height;
        pages_.back().placements.push_back(std::move(placement));
    }

    void place(std::size_t index, Container, const StyledText& text)
    {
        const LineMetrics lines = layout_.typesetter_.measure(text, layout_.contentWidth_);
        std::size_t next = 0;
        while (next < lines.lineCount()) {
            std::size_t last = next;
            while (last < lines.lineCount() && lines.height(next, last + 1) <= available() + tolerance)
                ++last;
            // Not even one line fits. The first remedy is a new page; at the top of a page one
            // line is placed regardless, so that the loop moves forward.
            if (last == next) {
                if (!atPageTop()) {
                    newPage();
                    continue;
                }
                last = next + 1; // a line taller than a page
            }
            commit({index, y_, lines.height(next, last), LineRange::of(lines, next, last), {}});
            next = last;
            if (next < lines.lineCount())
                newPage();
        }
    }

    // What is left of a space at the end of a page is dropped, not carried over: a space of 30
    // with 10 left makes the next entry start at the very top of a new page.
    void place(std::size_t, Container, const Document::Space& space)
    {
        y_ += space.points;
        if (y_ > layout_.contentBottom_ + tolerance)
            newPage();
    }

    void place(std::size_t index, Container, const Document::HorizontalLine& line)
    {
        if (line.style.width > available() + tolerance && !atPageTop())
            newPage();
        commit({index, y_, line.style.width, {}, {}});
    }

    // Picture and caption stay together. If they are taller than a whole page, they are placed at
    // its top and run past the content area.
    void place(std::size_t index, Container, const ImageItem& image)
    {
        const auto caption = layout_.typesetCaption(image);
        const double height = layout_.imageSize(image).height + (caption ? caption->height() : 0);
        if (height > available() + tolerance && !atPageTop())
            newPage();
        commit({index, y_, height, {}, {}});
    }

    // Adds a page even when the current one is empty, so two breaks in a row leave a blank page.
    void place(std::size_t, Container, const Document::PageBreak&) { newPage(); }

    // Takes no height and only records where the section starts. On a full page it moves on, so
    // that it lands where the content after it can begin.
    void place(std::size_t index, Container, const Document::Section&)
    {
        if (available() <= tolerance)
            newPage();
        commit({index, y_, 0, {}, {}});
    }

    void place(std::size_t index, Container, const Table& table)
    {
        // All rows are measured before the first is placed, so this is the part that runs on
        // several threads; placing the rows depends on the cursor and goes strictly in order.
        const auto metrics = layout_.measureRows(table, threads_);
        const std::size_t headerRows = headerRowCount(table);
        std::vector<RowPiece> repeatedHeader;
        if (table.showHeadersOnEveryPage) {
            for (std::size_t row = 0; row < headerRows; ++row)
                repeatedHeader.push_back(wholeRow(row, metrics[row]));
        }

        // Collects the rows on the current page. It joins the page plan only when the page is
        // finished or the table ends, which lets header rows still be taken back.
        Placement placement{index, y_, 0, {}, {}};
        // The pieces on this page that stay on it: body rows and the pieces of
        // split rows. Whole header rows above them may still move on.
        std::size_t piecesThatStay = 0;
        // The cursor moves along with the pending rows, so available() is right even though the
        // placement is not committed yet.
        const auto append = [&](RowPiece piece) {
            placement.height += piece.height;
            y_ += piece.height;
            placement.rows.push_back(std::move(piece));
        };
        // Whether the lines of `row` from `next` on fit below `rows` at the top of a page.
        const auto fitBelowOnNewPage = [&](const std::vector<RowPiece>& rows, std::size_t row,
                                           const std::vector<std::size_t>& next) {
            double y = layout_.contentTop_; // summed as `append` moves the cursor
            for (const auto& piece : rows)
                y += piece.height;
            return nextLineHeight(metrics[row], next) <= layout_.contentBottom_ - y + tolerance;
        };
        // Starts a page for the lines of `row` from `next` on. Header rows never
        // stay behind alone: when this page holds only whole header rows of the
        // table, below other content, they move on with the row; once every
        // header row is placed, a copy of them opens the page. Either only when
        // the row's next line fits below them, so that every page the table
        // starts holds lines not placed before; a page that continues a header
        // row thus holds no copy of it.
        const auto continueOnNewPage = [&](std::size_t row, const std::vector<std::size_t>& next) {
            // At the top of a page, moving the header rows would only produce the same page again,
            // so the table has to start below other content.
            const bool onlyHeaderRowsHere = piecesThatStay == 0 && !placement.rows.empty()
                                            && placement.y > layout_.contentTop_ + tolerance;
            std::vector<RowPiece> above;
            if (onlyHeaderRowsHere)
                above = placement.rows;
            else if (row >= headerRows)
                above = repeatedHeader;
            // If the next line does not fit below them, the rows are given up for the new page.
            // Header rows that were to move then stay where they are, and the table goes on
            // without them.
            if (!fitBelowOnNewPage(above, row, next))
                above.clear();
            const bool headerRowsMove = onlyHeaderRowsHere && !above.empty();
            // Added directly instead of through commit, since the new page resets the cursor
            // anyway. An empty placement is left out, so every table placement has rows.
            if (!placement.rows.empty() && !headerRowsMove)
                pages_.back().placements.push_back(std::move(placement));
            newPage();
            placement = Placement{index, y_, 0, {}, {}};
            piecesThatStay = 0;
            for (auto& piece : above)
                append(std::move(piece));
        };
        // Whether a new page gives the lines of `row` from `next` on more room than
        // this one: not when the table starts at the top of this page and holds
        // nothing on it but header rows with room for the next line below them.
        const auto newPageHelps = [&](std::size_t row, const std::vector<std::size_t>& next) {
            // Other content above the table, or rows that stay here, take room that a new page
            // would give back. If neither holds, only the header rows can be in the way, and
            // continueOnNewPage leaves them out when the line does not fit below them.
            if (piecesThatStay > 0 || placement.y > layout_.contentTop_ + tolerance)
                return true;
            return !placement.rows.empty() && nextLineHeight(metrics[row], next) > available() + tolerance;
        };

        for (std::size_t row = 0; row < table.rowCount(); ++row) {
            const auto& cells = metrics[row];
            // Header rows are kept whole at first. They and other unsplittable rows are still
            // split below once a new page would not help, for instance when they are taller than a
            // page.
            const bool splittable = table.shouldSplitCellsOnPageBreak && row >= headerRows;
            // For each cell, the first line not placed yet. Cells advance separately, so one may
            // be finished while another goes on over several pages.
            std::vector<std::size_t> next(cells.size(), 0);
            bool firstPiece = true;
            while (true) {
                double rest = 0;
                for (std::size_t column = 0; column < cells.size(); ++column)
                    rest = std::max(rest, cells[column].height(next[column], cells[column].lineCount()));
                rest += 2 * cellPaddingY;
                if (rest <= available() + tolerance) {
                    // Only a row that was never broken counts as whole; the last piece of a split
                    // row is a tail, and its text is not aligned vertically when drawn.
                    append(firstPiece ? wholeRow(row, cells) : tailOfRow(row, cells, next, rest));
                    // A header row that was split counts too, since its earlier lines are on a
                    // previous page and it can no longer move as a whole.
                    if (row >= headerRows || !firstPiece)
                        ++piecesThatStay;
                    break;
                }
                if (!splittable && newPageHelps(row, next)) {
                    continueOnNewPage(row, next);
                    continue;
                }
                // Split: the lines of each cell that fit here; the rest goes on.
                std::vector<std::size_t> last = next;
                double height = 0;
                for (std::size_t column = 0; column < cells.size(); ++column) {
                    const auto& cell = cells[column];
                    while (last[column] < cell.lineCount()
                           && cell.height(next[column], last[column] + 1) + 2 * cellPaddingY <= available() + tolerance)
                        ++last[column];
                    height = std::max(height, cell.height(next[column], last[column]));
                }
                // No cell could place a line. Going on with an empty piece would make no progress,
                // so either a new page is started or one line of each unfinished cell is forced
                // in.
                if (last == next) {
                    if (newPageHelps(row, next)) {
                        continueOnNewPage(row, next);
                        continue;
                    }
                    for (std::size_t column = 0; column < cells.size(); ++column) { // a line taller than a page
                        if (last[column] < cells[column].lineCount())
                            height = std::max(height, cells[column].height(next[column], ++last[column]));
                    }
                }
                RowPiece piece{row, height + 2 * cellPaddingY, {}, false};
                for (std::size_t column = 0; column < cells.size(); ++column)
                    piece.cellLines.push_back(LineRange::of(cells[column], next[column], last[column]));
                append(std::move(piece));
                ++piecesThatStay;
                next = last;
                firstPiece = false;
                // The forced lines may have been the last ones, and starting a page then would
                // leave it with nothing of this row.
                if (allLinesPlaced(cells, next))
                    break;
                continueOnNewPage(row, next);
            }
        }
        // A table without rows leaves no placement.
        if (!placement.rows.empty())
            commit(std::move(placement));
    }

    // The height of a row piece that holds the next line of each cell after `next`.
    static double nextLineHeight(const std::vector<LineMetrics>& cells, const std::vector<std::size_t>& next)
    {
        double height = 0;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            // Finished cells are skipped; if all are finished, only the padding remains.
            if (next[column] < cells[column].lineCount())
                height = std::max(height, cells[column].height(next[column], next[column] + 1));
        }
        return height + 2 * cellPaddingY;
    }

    // Whether no cell has lines left after `next`.
    static bool allLinesPlaced(const std::vector<LineMetrics>& cells, const std::vector<std::size_t>& next)
    {
        for (std::size_t column = 0; column < cells.size(); ++column) {
            if (next[column] < cells[column].lineCount())
                return false;
        }
        return true;
    }

    // Its height equals what the caller worked out for the remaining lines, because nothing of the
    // row has been placed before.
    static RowPiece wholeRow(std::size_t row, const std::vector<LineMetrics>& cells)
    {
        RowPiece piece{row, rowHeight(cells), {}, true};
        for (const auto& cell : cells)
            piece.cellLines.push_back(LineRange::of(cell, 0, cell.lineCount()));
        return piece;
    }

    // The height comes from the caller and already includes the padding.
    static RowPiece tailOfRow(std::size_t row, const std::vector<LineMetrics>& cells,
                              const std::vector<std::size_t>& next, double height)
    {
        RowPiece piece{row, height, {}, false};
        for (std::size_t column = 0; column < cells.size(); ++column)
            piece.cellLines.push_back(LineRange::of(cells[column], next[column], cells[column].lineCount()));
        return piece;
    }

    // Only a reference, so a Paginator must not outlive its layout; paginate uses it up within one
    // expression.
    const PageLayout& layout_;
    std::size_t threads_;
    std::vector<PagePlan> pages_;
    // Where the next item starts, measured downwards from the top edge of the page like the
    // positions of the placements.
    double y_;
};

std::vector<PagePlan> PageLayout::paginate(std::size_t threads) const
{
    return Paginator(*this, threads).run();
}

// Uses the typesetter it is given and not the layout's own, so a caller can shape pages on several
// threads with one typesetter each.
ShapedPage PageLayout::shape(const PagePlan& page, const Typesetter& typesetter) const
{
    ShapedPage shaped;
    const auto& entries = document_.entries();
    for (const auto& placement : page.placements) {
        // Every placement gets a list, though it stays empty for pictures, lines and sections.
        // Skipping those would shift the lists against the placements in drawPage.
        auto& blocks = shaped.placements.emplace_back();
        const auto& entry = entries[placement.entry];
        if (const auto* text = std::get_if<StyledText>(&entry.item)) {
            // The range was measured at this same width, so the bounds still fall on line breaks.
            blocks.push_back(typesetter.typeset(*text, contentWidth_, alignment(entry.container), placement.lines.from,
                                                placement.lines.end));
        } else if (const auto* table = std::get_if<Table>(&entry.item)) {
            for (const auto& piece : placement.rows) {
                for (auto& cell : typesetRow(typesetter, *table, piece))
                    blocks.push_back(std::move(cell));
            }
        }
    }
    return shaped;
}

// Walks the entries just as slotHeight does. The page number is null unless this container holds
// it, and it comes below all other entries.
void PageLayout::drawSlot(cairo_t* context, Container container, double top, const StyledText* pageNumber) const
{
    double y = top;
    for (const auto& entry : document_.entries()) {
        if (entry.container != container)
            continue;
        if (const auto* text = std::get_if<StyledText>(&entry.item)) {
            const TextBlock block = typesetter_.typeset(*text, contentWidth_, alignment(container));
            block.draw(context, contentX_, y, 0, block.lineCount());
            y += block.height();
        } else if (const auto* space = std::get_if<Document::Space>(&entry.item)) {
            y += space->points;
        } else if (const auto* line = std::get_if<Document::HorizontalLine>(&entry.item)) {
            // A stroke lies half on each side of its path, so the path runs half a width lower and
            // the line covers exactly the height counted for it.
            strokeLine(context, line->style, contentX_, y + line->style.width / 2, contentX_ + contentWidth_,
                       y + line->style.width / 2);
            y += line->style.width;
        }
    }
    if (pageNumber != nullptr) {
        const TextBlock block = typesetter_.typeset(*pageNumber, contentWidth_, alignment(container));
        block.draw(context, contentX_, y, 0, block.lineCount());
    }
}

void PageLayout::drawTable(cairo_t* context, const Table& table, const Placement& placement,
                           const std::vector<TextBlock>& shapedCells) const
{
    const auto boxes = columnBoxes(table);
    double y = placement.y;
    const std::size_t columns = table.columnCount();
    for (std::size_t pieceIndex = 0; pieceIndex < placement.rows.size(); ++pieceIndex) {
        const auto& piece = placement.rows[pieceIndex];
        // The cells lie in one flat list, row piece after row piece: with 3 columns, the piece at
        // index 2 starts at cell 6.
        const TextBlock* cells = shapedCells.data() + pieceIndex * columns;
        for (std::size_t column = 0; column < columns; ++column) {
            const auto& style = styleOf(table, piece.row, column);
            const auto& box = boxes[column];
            // The fill comes first, or it would cover the cell's own text and borders.
            setColor(context, style.fillColor);
            cairo_rectangle(context, box.x, y, box.width, piece.height);
            cairo_fill(context);

            const TextBlock& text = cells[column];
            const double textHeight = text.height();
            double offset = cellPaddingY;
            // The height the text leaves free. In a piece 60 high with padding of 4 on each side
            // and text of 20 it is 32, so centred text starts at 4 + 16 and text at the bottom at
            // 4 + 32.
            const double slack = piece.height - 2 * cellPaddingY - textHeight;
            // Pieces of a split row start at the top, so that the text reads on from one page to
            // the next without a gap of varying size.
            if (piece.isWhole) {
                const auto vertical = table.cell(piece.row, column).alignment.vertical;
                offset += vertical == VerticalAlignment::center ? slack / 2
                          : vertical == VerticalAlignment::bottom ? slack : 0;
            }
            text.draw(context, box.x + cellPaddingX, y + offset, text.firstLine(), text.lineCount());

            const auto& borders = style.borders;
            strokeLine(context, borders.left, box.x, y, box.x, y + piece.height);
            strokeLine(context, borders.top, box.x, y, box.x + box.width, y);
            strokeLine(context, borders.right, box.x + box.width, y, box.x + box.width, y + piece.height);
            strokeLine(context, borders.bottom, box.x, y + piece.height, box.x + box.width, y + piece.height);
        }
        y += piece.height;
    }
    // Drawn last, around the part of the table on this page, so a table over several pages has a
    // closed outline on each.
    const auto& outline = table.style()->outline;
    if (outline.isVisible()) {
        setColor(context, outline.color);
        cairo_set_line_width(context, outline.width);
        roundedRectangle(context, contentX_, placement.y, contentWidth_, placement.height, outline.cornerRadius);
        cairo_stroke(context);
    }
}

void PageLayout::drawImage(cairo_t* context, const ImageItem& item, HorizontalAlignment horizontal, double y) const
{
    const Size size = imageSize(item);
    double x = contentX_;
    if (horizontal == HorizontalAlignment::center)
        x += (contentWidth_ - size.width) / 2;
    else if (horizontal == HorizontalAlignment::right)
        x += contentWidth_ - size.width;
    // A picture of no area shows nothing, and scaling to it would leave the
    // context unable to draw anything more.
    if (size.width > 0 && size.height > 0) {
        cairo_save(context);
        // The clip is set before scaling, so that the corner radius is in page units and does not
        // shrink or grow with the picture.
        roundedRectangle(context, x, y, size.width, size.height, item.cornerRadius);
        cairo_clip(context);
        cairo_translate(context, x, y);
        // One unit now stands for one pixel: a picture 400 pixels wide shown at 100 is scaled by
        // 0.25. The restore below undoes both the scale and the clip, or the caption and
        // everything after would be affected.
        cairo_scale(context, size.width / item.image.pixelWidth(), size.height / item.image.pixelHeight());
        cairo_set_source_surface(context, item.image.surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
        cairo_paint(context);
        cairo_restore(context);
    }
    if (const auto caption = typesetCaption(item))
        caption->draw(context, contentX_, y + size.height, 0, caption->lineCount());
}

// The page must be the plan that the shaped text was made from, since both are read with the same
// index. The page number and count are printed as given.
void PageLayout::drawPage(cairo_t* context, const PagePlan& page, const ShapedPage& text, std::size_t pageNumber,
                          std::size_t pageCount) const
{
    const auto& numbering = document_.pageNumbering;
    const StyledText number = numbering ? pageNumberText(*numbering, pageNumber, pageCount) : StyledText();
    const double headerTop = document_.margins().top;
    // The footer is drawn downwards from here, so its tallest slot ends at the bottom margin and
    // shorter ones end above it.
    const double footerTop = document_.format().size.height - document_.margins().bottom - footerHeight_;
    for (Container container : {Container::headerLeft, Container::headerCenter, Container::headerRight})
        drawSlot(context, container, headerTop, numbering && numbering->container == container ? &number : nullptr);
    for (Container container : {Container::footerLeft, Container::footerCenter, Container::footerRight})
        drawSlot(context, container, footerTop, numbering && numbering->container == container ? &number : nullptr);

    const auto& entries = document_.entries();
    for (std::size_t index = 0; index < page.placements.size(); ++index) {
        const auto& placement = page.placements[index];
        const auto& entry = entries[placement.entry];
        const auto& blocks = text.placements[index];
        if (std::holds_alternative<StyledText>(entry.item)) {
            // Shaping makes exactly one block for each text placement, so there is always a first.
            const TextBlock& text = blocks.front();
            text.draw(context, contentX_, placement.y, text.firstLine(), text.lineCount());
        } else if (const auto* line = std::get_if<Document::HorizontalLine>(&entry.item)) {
            const double middle = placement.y + line->style.width / 2;
            strokeLine(context, line->style, contentX_, middle, contentX_ + contentWidth_, middle);
        } else if (const auto* image = std::get_if<ImageItem>(&entry.item)) {
            drawImage(context, *image, alignment(entry.container), placement.y);
        } else if (const auto* table = std::get_if<Table>(&entry.item)) {
            drawTable(context, *table, placement, blocks);
        } else if (const auto* section = std::get_if<Document::Section>(&entry.item)) {
            // Whole points: the attributes are parsed as text, whatever the locale.
            const std::string destination = "name='" + destinationName({placement.entry, section->title})
                                            + "' x=" + std::to_string(std::lround(contentX_))
                                            + " y=" + std::to_string(std::lround(placement.y));
            // The tag encloses nothing, as the position is given in its attributes. The name is
            // made from the entry index and the title, and a link has to use the same name to
            // arrive here.
            cairo_tag_begin(context, CAIRO_TAG_DEST, destination.c_str());
            cairo_tag_end(context, CAIRO_TAG_DEST);
        }
    }
}

} // namespace quarn::pdf
