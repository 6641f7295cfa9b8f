/*
 * Shows a growing log in a list view without laying out or fitting lines nobody looks at.
 * setLogs() hands the full list to the model, which works out the rows dropped and added, and then
 * scrolls to the end if any were added. The view measures its viewport and gives the model a font,
 * a text width and a row size; the model fits a line to that width when its text is first asked
 * for and keeps the result until the geometry changes. An event filter on the list and its
 * viewport supplies the resizes and the Copy key.
 */
#include "updater/app/Views/LogConsoleView.h"

#include "updater/app/Views/ViewStyle.h"

#include "designkit/Theme/FittedLine.h"
#include "designkit/Theme/PlainText.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace quarn::updater::views {

namespace {

constexpr double consoleFontSize = 10;
constexpr int rowGap = 1;
constexpr int contentPadding = 8;

// The console's frame: the text background with a hairline border.
class ConsoleFrame : public RoundedFill {
public:
    explicit ConsoleFrame(QWidget* parent)
        : RoundedFill(4, SystemColor::textBackground(), SystemColor::separator(), parent)
    {
    }
};

class ConsoleList : public QListView {
public:
    explicit ConsoleList(QWidget* parent)
        : QListView(parent)
    {
        setViewportMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    }

protected:
    // Following the newest line moves the scroll bar at every line, and the
    // base class then asks the window system where the pointer is (on X11 a
    // round trip the main thread waits for) to update the line under it: only
    // needed while the pointer is over the lines.
    void verticalScrollbarValueChanged(int value) override
    {
        if (viewport()->underMouse())
            QListView::verticalScrollbarValueChanged(value);
    }
};

} // namespace

// The order of the tests decides when a line carries several marks: "[DEBUG] ✓ done" is green,
// because the tick is tested before the debug mark.
LogLineColor logLineColor(std::string_view line)
{
    const auto contains = [line](std::string_view mark) { return line.find(mark) != std::string_view::npos; };
    if (contains("[ERROR]") || contains("❌"))
        return LogLineColor::red;
    if (contains("[WARNING]") || contains("⚠"))
        return LogLineColor::orange;
    if (contains("✓") || contains("🎉"))
        return LogLineColor::green;
    if (contains("[DEBUG]"))
        return LogLineColor::secondary;
    return LogLineColor::primary;
}

kit::Color color(LogLineColor lineColor)
{
    switch (lineColor) {
    case LogLineColor::red: return SystemColor::red();
    case LogLineColor::orange: return SystemColor::orange();
    case LogLineColor::green: return SystemColor::green();
    case LogLineColor::secondary: return foreground(TextStyle::secondary);
    case LogLineColor::primary: return withOpacity(foreground(TextStyle::primary), 0.8);
    }
    return foreground(TextStyle::primary);
}

std::size_t LogLinesModel::setLines(const std::deque<std::string>& lines)
{
    // A log only grows at its end and drops its oldest lines (or is emptied),
    // so the old lines that remain are a prefix of the new ones: find how many
    // were dropped, then remove those rows and insert the new ones.
    const std::size_t oldCount = lines_.size();
    std::size_t dropped = 0;
    // Tries the smallest drop first, so as many rows as possible survive. With old lines a, b, c
    // and new lines b, c, d: dropping 0 fails because c differs from d; dropping 1 leaves b, c,
    // which matches the start, so one row is removed and one is added. If nothing matches, the
    // loop ends with every old row dropped. Comparing the last line first rejects most wrong
    // offsets cheaply, and the size test keeps both comparisons inside the new list.
    while (dropped < oldCount) {
        const std::size_t kept = oldCount - dropped;
        if (kept <= lines.size() && lines_.back() == lines[kept - 1]
            && std::equal(lines_.begin() + static_cast<std::ptrdiff_t>(dropped), lines_.end(), lines.begin()))
            break;
        ++dropped;
    }
    if (dropped > 0) {
        beginRemoveRows({}, 0, static_cast<int>(dropped) - 1);
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(dropped));
        // The cache runs parallel to lines_, entry for entry, so both must lose the same rows.
        shownLines_.erase(shownLines_.begin(), shownLines_.begin() + static_cast<std::ptrdiff_t>(dropped));
        endRemoveRows();
    }
    // What is left of lines_ is a prefix of the new list here, so the subtraction cannot wrap
    // below zero.
    const std::size_t added = lines.size() - lines_.size();
    if (added > 0) {
        beginInsertRows({}, static_cast<int>(lines_.size()), static_cast<int>(lines.size()) - 1);
        lines_.insert(lines_.end(), lines.end() - static_cast<std::ptrdiff_t>(added), lines.end());
        // The new entries are empty optionals, which shownLine() fills when the rows are drawn.
        shownLines_.resize(lines_.size());
        endInsertRows();
    }
    return added;
}

void LogLinesModel::setRowGeometry(const QFont& font, int textWidth, QSize rowSize)
{
    // A resize that changes only the height stops here and keeps the lines already fitted.
    if (font == font_ && textWidth == textWidth_ && rowSize == rowSize_)
        return;
    font_ = font;
    textWidth_ = textWidth;
    rowSize_ = rowSize;
    std::ranges::fill(shownLines_, std::nullopt);
    if (!lines_.empty())
        emit dataChanged(index(0), index(static_cast<int>(lines_.size()) - 1), {Qt::DisplayRole, Qt::SizeHintRole});
}

// Fits the line on first use and caches it, which is why a const method writes to a mutable
// member. The returned reference points into the cache and should not be kept across setLines() or
// setRowGeometry().
const QString& LogLinesModel::shownLine(std::size_t row) const
{
    std::optional<QString>& shown = shownLines_[row];
    if (!shown)
        shown = kit::fittedLine(lines_[row], font_, textWidth_);
    return *shown;
}

int LogLinesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows, so a valid parent reports none.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const std::string& line = lines_[row];
    switch (role) {
    case Qt::DisplayRole:
        return shownLine(row);
    case Qt::ToolTipRole:
        return kit::plainToolTip(line);
    case Qt::ForegroundRole:
        return QBrush(color(logLineColor(line)).resolved());
    case Qt::SizeHintRole:
        // Until a geometry is set the size is invalid, and the empty value leaves the row's size
        // to the view's delegate.
        return rowSize_.isValid() ? QVariant(rowSize_) : QVariant();
    default:
        return {};
    }
}

LogConsoleView::LogConsoleView(QWidget* parent, std::chrono::milliseconds followAnimationDuration)
    : QWidget(parent)
    , model_(new LogLinesModel(this))
    , list_(new ConsoleList(this))
{
    setObjectName(QStringLiteral("logConsole"));
    auto* frame = new ConsoleFrame(this);
    auto* inFrame = new QVBoxLayout(frame);
    inFrame->setContentsMargins(1, 1, 1, 1);
    inFrame->addWidget(list_);

    auto* padding = new QVBoxLayout(this);
    padding->setContentsMargins(12, 6, 12, 6);
    padding->addWidget(frame);

    list_->setModel(model_);
    list_->setFont(monospacedFont(consoleFontSize));
    // Lets the view measure one row and use that size for the rest, which holds because the model
    // returns the same size hint for every row.
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A permanent scroll bar keeps the viewport's width steady when the log outgrows it, so the
    // lines need not be fitted again at that moment.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    list_->setFocusPolicy(Qt::ClickFocus);
    // Key presses reach the list itself, while the width available to rows is that of its
    // viewport, so both are watched.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    fitRowsToWidth();

    follow_.setDuration(static_cast<int>(followAnimationDuration.count()));
    follow_.setEasingCurve(QEasingCurve::OutQuad);
    connect(&follow_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { list_->verticalScrollBar()->setValue(value.toInt()); });
}

void LogConsoleView::setLogs(const std::deque<std::string>& logs)
{
    const std::size_t added = model_->setLines(logs);
    // The first lines shown start at the top; every later addition is followed,
    // also when the log is full and each new line pushes out the oldest.
    if (shown_ && added > 0)
        followNewestLine();
    // An empty first call counts as well: lines that arrive after it are followed.
    shown_ = true;
}

void LogConsoleView::fitRowsToWidth()
{
    // The style draws an item's text this far inside its row.
    const int textMargin = list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1;
    // With a text margin of 3 and a viewport 300 pixels wide, a line gets 300 - 2 * 3 = 294
    // pixels, while its row spans all 300.
    const int width = list_->viewport()->width();
    model_->setRowGeometry(list_->font(), width - 2 * textMargin,
                           QSize(width, QFontMetrics(list_->font()).height() + rowGap));
}

void LogConsoleView::followNewestLine()
{
    const QModelIndex last = model_->index(model_->rowCount() - 1);
    if (!last.isValid())
        return;
    QScrollBar* bar = list_->verticalScrollBar();
    const int from = bar->value();
    // Jumps to the end just to learn the scroll value there; the bar is then put back so that the
    // animation can cover the distance. If an earlier animation is still running, the start is
    // wherever it had got to, so the movement continues without a jump.
    list_->scrollTo(last, QAbstractItemView::PositionAtBottom);
    const int to = bar->value();
    // Stopped before the early return too, or a running animation would pull the list back towards
    // its older target.
    follow_.stop();
    if (follow_.duration() <= 0 || from == to)
        return;
    bar->setValue(from);
    follow_.setStartValue(from);
    follow_.setEndValue(to);
    follow_.start();
}

void LogConsoleView::copySelection() const
{
    QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    // The selection model lists indexes in the order of its ranges, not by row, so they are sorted
    // into log order.
    std::ranges::sort(selected, {}, &QModelIndex::row);
    // The lines whole, as the log holds them, not as far as they are drawn.
    QStringList text;
    for (const QModelIndex& index : selected)
        text << QString::fromStdString(model_->lines()[static_cast<std::size_t>(index.row())]);
    QApplication::clipboard()->setText(text.join(QLatin1Char('\n')));
}

bool LogConsoleView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        fitRowsToWidth();
    if (watched == list_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        // Consumes the key, since the base view's own Copy would put only the current row's fitted
        // text on the clipboard.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quarn::updater::views
