#pragma once

#include <QAbstractButton>
#include <QScrollArea>
#include <functional>
#include <map>

class QLabel;

namespace quarn::kit {

// One row of the dropdown's option list: the title at the leading edge and
// an optional trailing view, on blue while the row is marked.
class DropdownRow : public QAbstractButton {
    Q_OBJECT
public:
    DropdownRow(const QString& title, QWidget* trailing, QWidget* parent = nullptr);

    bool isMarked() const { return marked_; }
    void setMarked(bool marked);
    QLabel* titleLabel() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    bool marked_ = false;
};

// A vertical scroll area of `count` rows of one height, each followed by a
// divider where `hasDivider` says so. Rows are made by `makeRow` only when
// they first scroll into view, so a long list costs only what is seen.
class DropdownListRows : public QScrollArea {
    Q_OBJECT
public:
    DropdownListRows(int count, std::function<DropdownRow*(int)> makeRow, std::function<bool(int)> hasDivider,
                     QWidget* parent = nullptr);

    // The rows made so far, by index.
    const std::map<int, DropdownRow*>& madeRows() const { return rows_; }
    int rowCount() const { return count_; }
    // Makes row `index` if it is not made yet and scrolls it into view.
    DropdownRow* row(int index);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int pitch() const;
    void makeVisibleRows();
    DropdownRow* place(int index);

    int count_;
    std::function<DropdownRow*(int)> makeRow_;
    std::function<bool(int)> hasDivider_;
    std::map<int, DropdownRow*> rows_;
    int rowHeight_ = 0;
};

} // namespace quarn::kit
