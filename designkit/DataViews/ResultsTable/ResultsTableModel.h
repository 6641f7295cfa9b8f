#pragma once

// The rows of a TableDataType as a Qt table model: the view asks for the
// cells it paints, so no widget is made per cell and 100 000 rows stay cheap.

#include "core/Services/ReportServices/TableProtocols.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn::kit {

// Column identifiers of the bookmark and notes indicator columns.
inline constexpr const char* checkboxColumnKey = "checkbox";
inline constexpr const char* hasNoteColumnKey = "hasNotes";

// The column identifiers for `headers`: the bookmark column, the notes column
// when asked for, then the headers within `columnLimit` that are not key columns.
std::vector<QString> resultsTableColumns(const std::vector<std::string>& headers, std::optional<int> columnLimit,
                                         bool showNotesIndicatorColumn);

class ResultsTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        IsBookmarkedRole = Qt::UserRole + 1,
        // A cell's whole text, as a copy gives it; the display and tool tip
        // roles give as much of it as a view can draw.
        WholeTextRole,
    };

    ResultsTableModel(std::shared_ptr<TableDataType> data, std::optional<int> columnLimit,
                      bool showNotesIndicatorColumn, QObject* parent = nullptr);

    const std::shared_ptr<TableDataType>& tableData() const { return data_; }
    // A new data object: the columns are made again for its headers.
    void setTableData(std::shared_ptr<TableDataType> data);
    const std::vector<QString>& columnKeys() const { return columns_; }
    // The column of `key`, or none.
    std::optional<int> columnIndex(const QString& key) const;

    // The shown row at `row`, or none outside data.filteredRows.
    TableRow rowAt(int row) const;
    // The row's bookmark as its box shows it: the state asked for it last while
    // that change waits for the data, else the data's.
    bool isRowBookmarked(int row) const;

    // A change of one row's bookmark asked for, which the data makes later; the
    // box shows `selected` until every change asked for the row is settled.
    void askBookmark(const std::string& rowID, bool selected);
    void settleBookmark(const std::string& rowID);

    // Redraws after the data changed: the whole table after the shown rows
    // changed (a reset), every cell after bookmarks changed (the rows, the
    // selection and the scroll position stay), or one cell.
    void reloadAll();
    void reloadBookmarks();
    void reloadCell(int row, int column);

    // Called with the row when the user clicks its bookmark box.
    std::function<void(int row)> onToggleBookmark;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // The display role gives a title as much as a header can draw of it; the
    // column identifier role gives the column's key whole.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct AskedBookmark {
        bool selected = false;
        int unsettled = 0;
    };

    std::shared_ptr<TableDataType> data_;
    // By row id; asked for the current data only.
    std::map<std::string, AskedBookmark> askedBookmarks_;
    std::optional<int> columnLimit_;
    bool showNotesIndicatorColumn_;
    std::vector<QString> columns_;
};

} // namespace quarn::kit
