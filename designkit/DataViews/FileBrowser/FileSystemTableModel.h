#pragma once

#include "designkit/DataViews/FileBrowser/FileSystemViewModel.h"

#include <QAbstractTableModel>
#include <QFont>

#include <memory>
#include <set>
#include <vector>

namespace quarn::kit {

// The browser's rows as a Qt table: the flattened tree kept until the tree or
// its expansion changes, so drawing never touches the disk. A change resets
// the model once; the date formatter and the cells' font are made once per
// build, not for every cell drawn.
class FileSystemTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { name, dateModified, size, kind, columnCount_ };

    explicit FileSystemTableModel(FileSystemViewModel& viewModel, QObject* parent = nullptr);
    ~FileSystemTableModel() override;

    // Builds the rows again when the tree or its expansion differs from the last build.
    void refresh();

    const std::vector<FileSystemTableRow>& rows() const { return rows_; }
    // The row showing `id`; -1 when none does.
    int rowOf(const UUID& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    class DateFormatter;

    FileSystemViewModel& viewModel_;
    const QFont cellFont_;
    std::unique_ptr<DateFormatter> dateFormatter_;
    std::vector<FileSystemTableRow> rows_;
    FileSystemItem::Children builtItems_;
    std::set<UUID> builtExpansion_;
    bool built_ = false;
};

} // namespace quarn::kit
