/*
 * Answers a view's questions about cells from the filtered rows of a shared TableDataType, which
 * it reads afresh on each call and never copies into the model. Columns are a list of string keys,
 * fixed when the data is set; a cell is found by looking up its column's key in the row. Bookmark
 * clicks travel out through onToggleBookmark, and askBookmark() and settleBookmark() lay a pending
 * state over the data's until the change is made. Whoever changes the data must call the matching
 * reload method, or views keep showing old cells.
 */
#include "designkit/DataViews/ResultsTable/ResultsTableModel.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Services/DatabaseService/CaseDatabaseSchema.h"
#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/PlainText.h"
#include "designkit/Theme/ViewHelpers.h"

#include <algorithm>
#include <string_view>

namespace quarn::kit {

std::vector<QString> resultsTableColumns(const std::vector<std::string>& headers, std::optional<int> columnLimit,
                                         bool showNotesIndicatorColumn)
{
    // The bookmark column is always first; setData() and flags() rely on it being column 0.
    std::vector<QString> columns{QString::fromLatin1(checkboxColumnKey)};
    if (showNotesIndicatorColumn)
        columns.push_back(QString::fromLatin1(hasNoteColumnKey));
    // No limit means all headers, a negative one counts as 0, and one beyond the end is cut to the
    // number of headers.
    const auto limit = std::min(headers.size(), static_cast<std::size_t>(std::max(columnLimit.value_or(int(headers.size())), 0)));
    constexpr std::string_view hidden[]{CaseColumnKeys::tagKey, CaseColumnKeys::bookmarkKey, CaseColumnKeys::recordNoKey,
                                        CaseColumnKeys::noteKey, CaseColumnKeys::pluginRecordNoKey};
    // Key columns use up the limit although they are left out: with a limit of 3 and one key
    // column among the first three headers, two headers are shown.
    for (std::size_t i = 0; i < limit; ++i) {
        if (std::find(std::begin(hidden), std::end(hidden), headers[i]) == std::end(hidden))
            columns.push_back(QString::fromStdString(headers[i]));
    }
    return columns;
}

// columns_ is declared after the members its initialiser reads, so they are set by then; it goes
// through data_ because the parameter has been moved from.
ResultsTableModel::ResultsTableModel(std::shared_ptr<TableDataType> data, std::optional<int> columnLimit,
                                     bool showNotesIndicatorColumn, QObject* parent)
    : QAbstractTableModel(parent)
    , data_(std::move(data))
    , columnLimit_(columnLimit)
    , showNotesIndicatorColumn_(showNotesIndicatorColumn)
    , columns_(resultsTableColumns(data_->headers(), columnLimit_, showNotesIndicatorColumn_))
{
}

void ResultsTableModel::setTableData(std::shared_ptr<TableDataType> data)
{
    beginResetModel();
    data_ = std::move(data);
    // Pending states belong to rows of the old data and must not colour rows of the new one that
    // share an id.
    askedBookmarks_.clear();
    columns_ = resultsTableColumns(data_->headers(), columnLimit_, showNotesIndicatorColumn_);
    endResetModel();
}

std::optional<int> ResultsTableModel::columnIndex(const QString& key) const
{
    const auto found = std::find(columns_.begin(), columns_.end(), key);
    if (found == columns_.end())
        return std::nullopt;
    return static_cast<int>(found - columns_.begin());
}

TableRow ResultsTableModel::rowAt(int row) const
{
    const auto& rows = data_->filteredRows();
    // Also covers the row -1 of an invalid index, so data() and setData() can pass an index's row
    // unchecked.
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return nullptr;
    return rows[static_cast<std::size_t>(row)];
}

bool ResultsTableModel::isRowBookmarked(int row) const
{
    const auto shown = rowAt(row);
    if (!shown)
        return false;
    // A pending state outranks the data's; with none pending the lookup is skipped, as this runs
    // for painted cells.
    if (!askedBookmarks_.empty())
        if (const auto asked = askedBookmarks_.find(shown->id()); asked != askedBookmarks_.end())
            return asked->second.selected;
    return data_->selectedRowIDs().contains(shown->id());
}

void ResultsTableModel::askBookmark(const std::string& rowID, bool selected)
{
    // A first request creates the entry with a count of 0. Asking for on and then off leaves
    // `selected` false and the count at 2; the first settle lowers it to 1 and the box stays off,
    // the second erases the entry and the data decides again.
    auto& asked = askedBookmarks_[rowID];
    asked.selected = selected;
    ++asked.unsettled;
    reloadBookmarks();
}

void ResultsTableModel::settleBookmark(const std::string& rowID)
{
    // A row without an entry is ignored, as after setTableData() cleared them. Nothing is redrawn
    // here.
    if (const auto asked = askedBookmarks_.find(rowID); asked != askedBookmarks_.end() && --asked->second.unsettled == 0)
        askedBookmarks_.erase(asked);
}

void ResultsTableModel::reloadAll()
{
    // The rows live in data_, so there is nothing to change between the two calls; they make views
    // drop their state and ask for counts and cells again.
    beginResetModel();
    endResetModel();
}

void ResultsTableModel::reloadBookmarks()
{
    // Without rows there is no valid corner index to report. There is always a last column, since
    // the bookmark column is never left out.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void ResultsTableModel::reloadCell(int row, int column)
{
    const auto cell = index(row, column);
    emit dataChanged(cell, cell);
}

int ResultsTableModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(data_->filteredRows().size());
}

int ResultsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ResultsTableModel::data(const QModelIndex& index, int role) const
{
    const auto row = rowAt(index.row());
    if (!row || index.column() < 0 || index.column() >= columnCount())
        return {};
    const QString& key = columns_[static_cast<std::size_t>(index.column())];
    // Answered for whichever column is asked, so a whole row can be drawn as bookmarked.
    if (role == IsBookmarkedRole)
        return isRowBookmarked(index.row());
    if (key == QLatin1String(checkboxColumnKey))
        return role == Qt::CheckStateRole ? QVariant(isRowBookmarked(index.row()) ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != WholeTextRole)
        return {};
    // A row with a note shows the symbol and gives no tool tip or whole text. Without a note the
    // key is looked up like any other and normally yields an empty string.
    if (key == QLatin1String(hasNoteColumnKey) && !row->noteValue().empty())
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("\U0001F4DD")) : QVariant();
    // A local copy, which has to live to the end of the function because `text` below points into
    // it.
    const auto cells = row->data();
    const auto cell = cells.find(key.toStdString());
    if (cell == cells.end())
        return QString();
    // The row keeps the whole text for copies, exports and reports; a view is
    // given what it can draw.
    const std::string_view text = cell->second;
    if (role == WholeTextRole)
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (role == Qt::ToolTipRole)
        return plainToolTip(text);
    // The text is cut before it is made a single line, so a very long cell is not converted whole
    // for one painted line.
    return boundedText(asSingleLine(utf8Within(text, lineTextBound)), lineTextBound);
}

bool ResultsTableModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    if (role != Qt::CheckStateRole || !rowAt(index.row()) || index.column() != 0)
        return false;
    // The new value is ignored: the receiver gets the row alone and works out the state itself.
    // The model stores nothing here, so the box changes through askBookmark() or a reload.
    if (onToggleBookmark)
        onToggleBookmark(index.row());
    return true;
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const QString& key = columns_[static_cast<std::size_t>(section)];
    // Answered ahead of the display role, which blanks the two indicator columns and shortens long
    // titles, so a column can still be identified by its key.
    if (role == columnIdentifierRole)
        return key;
    if (role != Qt::DisplayRole)
        return {};
    return key == QLatin1String(checkboxColumnKey) || key == QLatin1String(hasNoteColumnKey)
               ? QString()
               : boundedText(key, lineTextBound);
}

Qt::ItemFlags ResultsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    auto flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without this flag Qt's standard delegate would not turn a click on the box into a setData()
    // call.
    if (index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

} // namespace quarn::kit
