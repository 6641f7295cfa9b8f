#pragma once

#include <QWidget>

namespace quarn::updater {

class ContentView;
class UpdateOrchestrator;

// The updater's window: no title bar of the window manager's (the content
// reaches the top edge), with our own strip there that moves the window and
// holds its close, minimise and zoom buttons. Its edges still resize it, never
// below the minimum size its content declares.
class UpdaterWindow : public QWidget {
    Q_OBJECT
public:
    // The size of a new window's content, below the title strip.
    static constexpr QSize defaultSize{720, 580};

    explicit UpdaterWindow(UpdateOrchestrator& orchestrator, QWidget* parent = nullptr);

    ContentView& contentView() const { return *contentView_; }

signals:
    // The user asked for another window of the group.
    void newWindowRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Qt::Edges resizeEdgesAt(QPoint position) const;

    ContentView* contentView_;
};

// The strip along the top of a window without title bar.
class HiddenTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 28;

    explicit HiddenTitleBar(QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace quarn::updater
