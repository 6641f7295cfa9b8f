#pragma once

#include "designkit/Theme/Colors.h"

#include <QAbstractListModel>
#include <QFont>
#include <QListView>
#include <QVariantAnimation>
#include <chrono>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::updater::views {

// How a log line is coloured: by the first mark it contains, in this order:
// "[ERROR]" or "❌" red, "[WARNING]" or "⚠" orange, "✓" or "🎉" green,
// "[DEBUG]" secondary, anything else primary at 80 %.
enum class LogLineColor { red, orange, green, secondary, primary };
LogLineColor logLineColor(std::string_view line);
kit::Color color(LogLineColor lineColor);

// The lines of a log as a list model, one row per line, oldest first. It is
// given the whole list each time and turns the difference into removed and
// inserted rows, so a view keeps its selection and lays out only what changed.
class LogLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Takes the current lines; returns how many were added at the end.
    std::size_t setLines(const std::deque<std::string>& lines);
    const std::deque<std::string>& lines() const { return lines_; }

    // Rows draw their lines in `font` within `textWidth` pixels, each row
    // `rowSize` big; a line is fitted to that width when its row is drawn.
    void setRowGeometry(const QFont& font, int textWidth, QSize rowSize);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // As much of line `row` as its row draws; the tool tip shows more, a copy all of it.
    const QString& shownLine(std::size_t row) const;

    std::deque<std::string> lines_;
    mutable std::deque<std::optional<QString>> shownLines_; // of the rows drawn at this width
    QFont font_;
    int textWidth_ = std::numeric_limits<int>::max(); // until a view gives its width: a line's bound
    QSize rowSize_;
};

// A small framed console of log lines: monospaced, coloured by their marks,
// selectable (Copy copies the selected lines) and following the newest line
// whenever one is added. Rows are laid out lazily with one uniform size, as
// wide as the console, and each draws as much of its line as fits that width
// (fitted when it comes into sight), so 10000 lines, however long, cost no
// more than a screenful.
class LogConsoleView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds followDuration{100};

    explicit LogConsoleView(QWidget* parent = nullptr,
                            std::chrono::milliseconds followAnimationDuration = followDuration);

    // Shows `logs`; when lines were added since the last call (not on the
    // first one), scrolls so that the last line sits at the bottom.
    void setLogs(const std::deque<std::string>& logs);

    QListView& listView() const { return *list_; }
    LogLinesModel& model() const { return *model_; }
    // Copies the selected lines, in order, one per line.
    void copySelection() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitRowsToWidth();
    void followNewestLine();

    LogLinesModel* model_;
    QListView* list_;
    QVariantAnimation follow_;
    bool shown_ = false;
};

} // namespace quarn::updater::views
