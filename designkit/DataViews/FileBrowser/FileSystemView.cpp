/*
 * Shows the table model in a QTableView and keeps the table and the view model in step both ways.
 * A selection in the table goes to the view model as an id, and a press on a chevron goes there as
 * a toggle, caught by an event filter before the table sees it. Each change the view model
 * announces comes back through modelChanged(), which refreshes the rows first and then selects the
 * row of the model's id. Painting and hit testing share one layout of the name cell, so the
 * chevron reacts exactly where it is drawn.
 */
#include "designkit/DataViews/FileBrowser/FileSystemView.h"

#include "designkit/Controls/SystemStyle.h"
#include "designkit/DataViews/FileBrowser/FileSystemTableModel.h"
#include "designkit/DataViews/KitSymbol.h"
#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace quarn::kit {
namespace {

// Where the parts of a name cell sit, left to right: one indent per level, the
// chevron (or a file's spacer), the icon and the name.
struct NameCellLayout {
    // Stays a null rectangle for a file. That contains no point, so a press on a file's row can't
    // toggle anything.
    QRect chevron;
    QRect icon;
    QRect name;
    bool isFolder;

    NameCellLayout(const QRect& cell, const FileSystemTableRow& row) : isFolder(row.node->isFolder)
    {
        // At level 2 in a cell starting at 0, x is 2 * (12 + 8) = 40. A folder then has its
        // chevron at 40, its icon at 40 + 15 + 8 = 63 and its name at 86; a file's wider spacer
        // puts them at 64 and 87.
        int x = cell.left() + static_cast<int>(row.level) * (FileSystemView::indentWidth + FileSystemView::spacing);
        const int middle = cell.center().y();
        const int leadWidth = isFolder ? FileSystemView::chevronSide : FileSystemView::fileSpacerWidth;
        if (isFolder)
            chevron = QRect(x, middle - FileSystemView::chevronSide / 2, FileSystemView::chevronSide,
                            FileSystemView::chevronSide);
        x += leadWidth + FileSystemView::spacing;
        icon = QRect(x, middle - FileSystemView::iconSide / 2, FileSystemView::iconSide, FileSystemView::iconSide);
        x += FileSystemView::iconSide + FileSystemView::spacing;
        // Deep levels can push x past the cell's edge: a folder at level 8 in a cell 200 wide
        // starts its name at 206, and 199 - 206 would be a negative width.
        name = QRect(x, cell.top(), std::max(0, cell.right() - x), cell.height());
    }
};

// Paints the name column from the table model's rows rather than through data(), since level,
// folder and expansion have no role there. `rows_` must be the model the table shows, because
// index.row() is used directly as a position in it.
class NameCellDelegate : public QStyledItemDelegate {
public:
    NameCellDelegate(const FileSystemTableModel& rows, QObject* parent) : QStyledItemDelegate(parent), rows_(rows) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The background and selection as the table draws them, without text.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // initStyleOption() has filled in the name from the model; left there, the style would
        // draw it a second time under the indented one.
        background.text.clear();
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        const FileSystemTableRow& row = rows_.rows()[static_cast<std::size_t>(index.row())];
        const NameCellLayout layout(option.rect, row);
        const qreal ratio = painter->device()->devicePixelRatioF();
        if (layout.isFolder) {
            const QString chevron = row.isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
            painter->drawImage(layout.chevron.topLeft(),
                               kitSymbol(chevron, Color::textPrimary().resolved(), FileSystemView::chevronSide, ratio));
        }
        const QColor tint = layout.isFolder ? SystemColor::yellow().resolved() : SystemColor::blue().resolved();
        painter->drawImage(layout.icon.topLeft(),
                           kitSymbol(layout.isFolder ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"), tint,
                                     FileSystemView::iconSide, ratio));

        // The painter is shared with the cells drawn after this one, so its font and pen are put
        // back.
        painter->save();
        painter->setFont(font_);
        painter->setPen(Color::textPrimary().resolved());
        // A name is short, but one cluster of it can stack thousands of marks.
        const QString name = metrics_.elidedText(boundedText(row.node->name, lineTextBound), Qt::ElideMiddle,
                                                 layout.name.width());
        painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        painter->restore();
    }

private:
    const FileSystemTableModel& rows_;
    // Declared before metrics_, which is built from it: members are initialised in the order of
    // their declaration.
    const QFont font_ = Font::custom(QStringLiteral("Poppins-Regular"), 12);
    const QFontMetrics metrics_{font_};
};

} // namespace

FileSystemView::FileSystemView(FileSystemViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , viewModel_(viewModel)
    , rows_(new FileSystemTableModel(viewModel, this))
    , table_(new QTableView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);

    table_->setModel(rows_);
    // The table doesn't take ownership of a delegate, so the parent is what deletes it.
    table_->setItemDelegateForColumn(FileSystemTableModel::name, new NameCellDelegate(*rows_, table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setSortingEnabled(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    auto* header = table_->horizontalHeader();
    header->setStretchLastSection(true);
    // A header has one minimum for all its sections, so it gets the smallest of the four, 80. The
    // function below supplies each column's own, such as 200 for the name, and 0 for a number
    // outside the table.
    header->setMinimumSectionSize(minimumColumnWidths[FileSystemTableModel::size]);
    keepMinimumSectionWidths(header, [](int column) {
        return column >= 0 && column < FileSystemTableModel::columnCount_ ? minimumColumnWidths[column] : 0;
    });
    // Must follow setModel(): before it the header has no sections to resize.
    for (int column = 0; column < FileSystemTableModel::columnCount_; ++column)
        header->resizeSection(column, idealColumnWidths[column]);
    // Mouse events of the cells arrive at the viewport, not at the table itself.
    table_->viewport()->installEventFilter(this);

    // setModel() gives the table a new selection model, so this connection has to come after it.
    // Setting the id makes the view model announce a change, which leads back to
    // showModelSelection(); the round ends there because Qt emits selectionChanged just when the
    // selection really differs.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const auto selected = table_->selectionModel()->selectedRows();
        const auto row = selected.isEmpty() ? -1 : selected.first().row();
        viewModel_.setSelectedItemID(row < 0 ? std::nullopt
                                             : std::optional<UUID>(rows_->rows()[static_cast<std::size_t>(row)].id));
    });
    subscription_ = viewModel_.changed.subscribe([this] { modelChanged(); });
}

FileSystemView::~FileSystemView() = default;

QRect FileSystemView::chevronRect(int row) const
{
    // rowAt() gives -1 below the last row, and eventFilter() passes that on unchecked.
    if (row < 0 || row >= rows_->rowCount())
        return {};
    const QRect cell = table_->visualRect(rows_->index(row, FileSystemTableModel::name));
    return NameCellLayout(cell, rows_->rows()[static_cast<std::size_t>(row)]).chevron;
}

bool FileSystemView::eventFilter(QObject* watched, QEvent* event)
{
    // Qt reports the second of two quick clicks as a double click instead of a press. Both are
    // handled, so two quick clicks open a folder and close it again.
    if (watched == table_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint position = mouse->position().toPoint();
        const int row = table_->rowAt(position.y());
        if (mouse->button() == Qt::LeftButton && chevronRect(row).contains(position)) {
            // The chevron opens or closes its folder and leaves the selection alone.
            viewModel_.toggleExpansion(rows_->rows()[static_cast<std::size_t>(row)].id);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FileSystemView::modelChanged()
{
    // A rebuild resets the table, which drops its selection without a signal. The view model
    // therefore still holds the id, and the selection is restored from it, using the new row
    // numbers.
    rows_->refresh();
    showModelSelection();
}

void FileSystemView::showModelSelection()
{
    const auto& id = viewModel_.selectedItemID();
    const int row = id ? rows_->rowOf(*id) : -1;
    const QModelIndex current = table_->selectionModel()->currentIndex();
    // No row shows the id, for instance because its folder was collapsed. After a rebuild the
    // table has no selection left to clear, so the id stays in the view model and its row is
    // selected again when the folder reopens.
    if (row < 0) {
        if (table_->selectionModel()->hasSelection())
            table_->selectionModel()->clearSelection();
        return;
    }
    // The current row can be the right one and yet not be selected, so both are tested. Setting
    // the index when nothing differs is avoided.
    if (current.row() != row || !table_->selectionModel()->isRowSelected(row))
        table_->selectionModel()->setCurrentIndex(rows_->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace quarn::kit
