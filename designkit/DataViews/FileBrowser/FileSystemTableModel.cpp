/*
 * Turns the view model's tree into a flat Qt table and answers the table's questions from it.
 * refresh() asks the view model for the flattened rows and keeps them beside a copy of the items
 * and the expansion they came from, so a call that finds both the same does nothing. data() and
 * rowOf() read those kept rows, which means a row number holds until the next reset.
 */
#include "designkit/DataViews/FileBrowser/FileSystemTableModel.h"

#include "core/Models/DateFormat.h"
#include "core/Models/TimeZone.h"
#include "core/Utils/IcuSupport.h"
#include "core/Utils/Utils.h"
#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"

#include <QCoreApplication>

#include <unicode/smpdtfmt.h>

namespace quarn::kit {

// "yyyy-MM-dd HH:mm" in the machine's time zone as it was at the last build:
// making an ICU formatter, and finding the zone, costs far more than a cell.
class FileSystemTableModel::DateFormatter {
public:
    DateFormatter() : formatter_(icu_support::makeDateFormatter(rawValue(DateFormat::dateTime24Hour), TimeZone::current()))
    {
    }

    QString format(Date date) const
    {
        icu::UnicodeString text;
        formatter_->format(icu_support::toUDate(date), text);
        // Both sides hold UTF-16, so the buffer can be read as QChar. QString copies it, as `text`
        // is gone once this returns.
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }

private:
    std::unique_ptr<icu::SimpleDateFormat> formatter_;
};

// built_ starts out false, so this refresh() does build, and the formatter exists before a view
// can ask for a cell.
FileSystemTableModel::FileSystemTableModel(FileSystemViewModel& viewModel, QObject* parent)
    : QAbstractTableModel(parent), viewModel_(viewModel), cellFont_(Font::custom(QStringLiteral("Poppins-Regular"), 12))
{
    refresh();
}

// Defaulted here, where DateFormatter is complete: unique_ptr can't delete a class that is merely
// declared, as it is in the header.
FileSystemTableModel::~FileSystemTableModel() = default;

void FileSystemTableModel::refresh()
{
    // Without built_, an empty tree with nothing expanded would equal the default members, and the
    // first call would return with no formatter made.
    if (built_ && builtItems_ == viewModel_.items() && builtExpansion_ == viewModel_.expandedItems())
        return;
    // What data() reads is replaced between begin and end, because views may ask for cells again
    // as soon as endResetModel() announces the reset.
    beginResetModel();
    dateFormatter_ = std::make_unique<DateFormatter>();
    rows_ = viewModel_.flattenItems(viewModel_.items(), 0);
    builtItems_ = viewModel_.items();
    builtExpansion_ = viewModel_.expandedItems();
    built_ = true;
    endResetModel();
}

int FileSystemTableModel::rowOf(const UUID& id) const
{
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        if (rows_[index].id == id)
            return static_cast<int>(index);
    }
    return -1;
}

int FileSystemTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileSystemTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant FileSystemTableModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative row, so the cast below can't wrap round.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FileSystemItem& node = *rows_[static_cast<std::size_t>(index.row())].node;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case name: return boundedText(node.name, lineTextBound);
        case dateModified: return dateFormatter_->format(node.dateModified);
        // An item without a size is shown as zero bytes.
        case size: return QString::fromStdString(Utils::formatSize(node.size.value_or(0), Utils::CountStyle::binary));
        case kind: return boundedText(node.kind, lineTextBound);
        default: return {};
        }
    case Qt::FontRole: return cellFont_;
    case Qt::ForegroundRole: return Color::textPrimary().resolved();
    case Qt::TextAlignmentRole:
        return index.column() == size ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                      : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant FileSystemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case name: return QCoreApplication::translate("FileSystemView", "Name");
    case dateModified: return QCoreApplication::translate("FileSystemView", "Date Modified");
    case size: return QCoreApplication::translate("FileSystemView", "Size");
    case kind: return QCoreApplication::translate("FileSystemView", "Kind");
    default: return {};
    }
}

} // namespace quarn::kit
