#pragma once

#include "designkit/DataViews/FileBrowser/FileSystemViewModel.h"

#include <QWidget>

class QTableView;

namespace quarn::kit {

class FileSystemTableModel;

// The file browser: a four-column table ("Name", "Date Modified", "Size",
// "Kind") of the model's tree, folders opening in place through the chevron
// before their name. A click selects a row in the model. Rows are built again
// only when the tree or its expansion changes, never on a repaint.
class FileSystemView : public QWidget {
    Q_OBJECT
public:
    // The host owns `viewModel` and keeps it alive while the view lives.
    explicit FileSystemView(FileSystemViewModel& viewModel, QWidget* parent = nullptr);
    ~FileSystemView() override;

    FileSystemViewModel& viewModel() const { return viewModel_; }
    QTableView* table() const { return table_; }

    // Where row `row` draws its chevron, in the table's viewport; empty for a file.
    QRect chevronRect(int row) const;

    // Points between the name cell's items, and the width of one level's indent.
    static constexpr int spacing = 8;
    static constexpr int indentWidth = 12;
    static constexpr int chevronSide = 15;
    static constexpr int fileSpacerWidth = 16;
    static constexpr int iconSide = 15;
    // The columns' widths, by column: the narrowest a column can be made, and the first.
    static constexpr int minimumColumnWidths[] = {200, 150, 80, 100};
    static constexpr int idealColumnWidths[] = {300, 180, 100, 120};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void modelChanged();
    void showModelSelection();

    FileSystemViewModel& viewModel_;
    FileSystemTableModel* rows_;
    QTableView* table_;
    ChangeSignal<>::Subscription subscription_;
};

} // namespace quarn::kit
