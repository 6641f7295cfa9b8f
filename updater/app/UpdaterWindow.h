#pragma once

#include <QWidget>

class QMessageBox;

namespace quarn::updater {

namespace views {
class FlagPresenter;
}

class ContentView;
class UpdateOrchestrator;

// The texts of the alert shown when the last window is closed during a run.
namespace CloseAlertText {
inline const QString beforeWriteTitle = QStringLiteral("Quit While Updating?");
inline const QString beforeWriteMessage =
    QStringLiteral("The drive has not been changed yet. Quitting stops the update and leaves the drive as it was.");
inline const QString duringWriteTitle = QStringLiteral("The Drive Is Being Written");
inline const QString duringWriteMessage = QStringLiteral(
    "The update cannot be stopped now. At its end it puts the configurations back on the drive; the window stays "
    "open until then.");
} // namespace CloseAlertText

// The updater's window: no title bar of the window manager's (the content
// reaches the top edge), with our own strip there that moves the window and
// holds its close, minimise and zoom buttons. Its edges still resize it, never
// below the minimum size its content declares. Closing the last window during
// a run asks first: before the write, whether to quit (which stops the run);
// from the write on, the window stays.
class UpdaterWindow : public QWidget {
    Q_OBJECT
public:
    // The size of a new window's content, below the title strip.
    static constexpr QSize defaultSize{720, 580};

    explicit UpdaterWindow(UpdateOrchestrator& orchestrator, QWidget* parent = nullptr);

    ContentView& contentView() const { return *contentView_; }

    // Closes the window as a person does, with the close alert's answer given
    // at once, for a quit that nobody is there to answer: "Quit" before the
    // write, which stops the run; from the write on "Keep Updating", the stop
    // request logged with the reason it is not followed, and the window closes
    // once the run has ended. An alert still open is closed unanswered.
    void closeWithoutAsking();
    // The open alert of a close during a run, if any.
    QMessageBox* closeAlert() const;

signals:
    // The user asked for another window of the group.
    void newWindowRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // What closing this window asks now.
    enum class CloseQuestion { none, quitBeforeWrite, keepUpdatingDuringWrite };

    Qt::Edges resizeEdgesAt(QPoint position) const;
    bool isLastWindow() const;
    CloseQuestion closeQuestionNow() const;
    void askBeforeClosing(CloseQuestion question);
    void followRunWhileAsking();
    void quitUpdate();
    void keepUpdatingUntilTheRunEnds();

    ContentView* contentView_;
    CloseQuestion closeQuestion_ = CloseQuestion::none;
    views::FlagPresenter* closeAlert_;
    bool quitChosen_ = false;
    bool closingWithoutAsking_ = false;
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
