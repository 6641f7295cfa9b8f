/*
 * Draws a frameless window with its own title strip and resizable edges, and decides whether a
 * close may go through during a run. The strip's close button and a quit by signal both lead to
 * closeEvent, which holds the close back when this is the last visible window on the orchestrator
 * and a run is active. The pending question sits in closeQuestion_, which the alert presenter
 * reads through a callback. The orchestrator's change signal keeps that question in step with the
 * run, and closes a window that was waiting for the run to end.
 */
#include "updater/app/UpdaterWindow.h"

#include "updater/app/ContentView.h"
#include "updater/app/Views/Alert.h"
#include "updater/app/Views/FlagPresenter.h"
#include "updater/app/Views/ViewStyle.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace quarn::updater {

namespace {

// Width in pixels of the band along each edge where a press resizes the window.
constexpr int resizeMargin = 6;

// A round window button in the colours the user knows from the Mac.
QToolButton* windowButton(const QString& name, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setToolTip(name);
    // The style's radius of 6 is half of this size, which makes the square a circle.
    button->setFixedSize(12, 12);
    // A widget without a cursor of its own shows its parent's, so without this the button could
    // take on the window's resize cursor.
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 6px; }")
                              .arg(color.name(), color.darker(130).name()));
    return button;
}

} // namespace

HiddenTitleBar::HiddenTitleBar(QWidget* window)
    : QWidget(window)
{
    setFixedHeight(height);
    auto* buttons = new QHBoxLayout(this);
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->setSpacing(8);
    QToolButton* close = windowButton(tr("Close"), QColor(0xff, 0x5f, 0x57), this);
    QToolButton* minimise = windowButton(tr("Minimize"), QColor(0xfe, 0xbc, 0x2e), this);
    QToolButton* zoom = windowButton(tr("Zoom"), QColor(0x28, 0xc8, 0x40), this);
    buttons->addWidget(close);
    buttons->addWidget(minimise);
    buttons->addWidget(zoom);
    buttons->addStretch();
    // This is an ordinary close of the window, so it passes through closeEvent and can be held
    // back during a run.
    connect(close, &QToolButton::clicked, window, &QWidget::close);
    connect(minimise, &QToolButton::clicked, window, &QWidget::showMinimized);
    connect(zoom, &QToolButton::clicked, window,
            [window] { window->isMaximized() ? window->showNormal() : window->showMaximized(); });
}

void HiddenTitleBar::paintEvent(QPaintEvent*)
{
    // The top of the screens' background runs on under the strip.
    QPainter(this).fillRect(rect(), views::ScreenBackground::top());
}

void HiddenTitleBar::mousePressEvent(QMouseEvent* event)
{
    // The window handle is null until the native window exists, and the move is handed to the
    // window system through it. Accepting the press keeps it from going on to the window below,
    // which would test it for a resize.
    if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr) {
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Does the same as the zoom button: a maximised window returns to its normal size, another one is
// maximised.
void HiddenTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
}

UpdaterWindow::UpdaterWindow(UpdateOrchestrator& orchestrator, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , contentView_(new ContentView(orchestrator, this))
{
    // A close that is accepted also deletes the window, so whoever keeps a pointer to it needs one
    // that turns null, as the application's list does.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, move events arrive just while a button is held, and the cursor would not
    // change as the pointer passes over an edge.
    setMouseTracking(true);
    setWindowTitle(QStringLiteral("QUARN VESK Updater"));

    // The layout keeps the window at least as large as the content's minimum.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new HiddenTitleBar(this));
    stack->addWidget(contentView_, 1);

    auto* newWindow = new QShortcut(QKeySequence::New, this);
    connect(newWindow, &QShortcut::activated, this, &UpdaterWindow::newWindowRequested);

    using views::AlertButton;
    // The presenter works on a yes or no, while the window keeps which question is asked. The
    // first callback reduces the question to that flag, the second clears it when the alert goes,
    // and the third builds the alert for the question pending at that moment. The second ignores
    // true, because a question is chosen in askBeforeClosing.
    closeAlert_ = new views::FlagPresenter(
        [this] { return closeQuestion_ != CloseQuestion::none; },
        [this](bool asking) {
            if (!asking)
                closeQuestion_ = CloseQuestion::none;
        },
        [this] {
            const AlertButton keepUpdating{QStringLiteral("Keep Updating"), QMessageBox::RejectRole, {}};
            if (closeQuestion_ == CloseQuestion::keepUpdatingDuringWrite)
                return views::makeAlert(this, CloseAlertText::duringWriteTitle, CloseAlertText::duringWriteMessage,
                                        {keepUpdating});
            // "Keep Updating" has the reject role, so both Return and Escape keep the run going;
            // quitting takes a deliberate choice of the other button.
            return views::makeAlert(
                this, CloseAlertText::beforeWriteTitle, CloseAlertText::beforeWriteMessage,
                {keepUpdating, {QStringLiteral("Quit"), QMessageBox::DestructiveRole, [this] { quitUpdate(); }}});
        },
        this);
    connect(&orchestrator, &UpdateOrchestrator::changed, this, &UpdaterWindow::followRunWhileAsking);

    // The content opens at its default size; our title strip sits above it.
    resize(QSize(defaultSize.width(), defaultSize.height() + HiddenTitleBar::height).expandedTo(minimumSizeHint()));
}

// Null while no alert is open.
QMessageBox* UpdaterWindow::closeAlert() const { return qobject_cast<QMessageBox*>(closeAlert_->dialog()); }

// All windows show the one run: only the last one to go needs to ask.
bool UpdaterWindow::isLastWindow() const
{
    return std::ranges::none_of(QApplication::topLevelWidgets(), [this](QWidget* widget) {
        // A closed window can stay among the top-level widgets until its deletion is carried out,
        // so hidden ones do not count. Neither do windows on a different orchestrator, compared by
        // address.
        const auto* other = qobject_cast<UpdaterWindow*>(widget);
        return other && other != this && other->isVisible()
               && &other->contentView().orchestrator() == &contentView().orchestrator();
    });
}

UpdaterWindow::CloseQuestion UpdaterWindow::closeQuestionNow() const
{
    const UpdateOrchestrator& orchestrator = contentView().orchestrator();
    if (!orchestrator.isRunning())
        return CloseQuestion::none;
    return orchestrator.writeHasBegun() ? CloseQuestion::keepUpdatingDuringWrite : CloseQuestion::quitBeforeWrite;
}

void UpdaterWindow::closeEvent(QCloseEvent* event)
{
    // After "Quit" was chosen the run may still be winding down, so quitChosen_ is tested first
    // and lets the close through without a second question.
    const CloseQuestion question = quitChosen_ || !isLastWindow() ? CloseQuestion::none : closeQuestionNow();
    if (question == CloseQuestion::none) {
        QWidget::closeEvent(event);
        return;
    }
    // From here on the window stays for now; what follows decides whether to ask or to act at
    // once.
    event->ignore();
    if (!closingWithoutAsking_) {
        askBeforeClosing(question);
        return;
    }
    // An alert may be open from an earlier close by the user; it is taken down before its question
    // is answered here.
    askBeforeClosing(CloseQuestion::none);
    if (question == CloseQuestion::quitBeforeWrite)
        quitUpdate();
    else
        keepUpdatingUntilTheRunEnds();
}

void UpdaterWindow::closeWithoutAsking()
{
    // Set before close(), since closeEvent reads it. It stays set, so that a later change of the
    // run can finish a close that was held back.
    closingWithoutAsking_ = true;
    close();
}

// The one way to put or withdraw a question: the value is stored first, because the presenter's
// callbacks read it. Passing none takes an open alert down.
void UpdaterWindow::askBeforeClosing(CloseQuestion question)
{
    closeQuestion_ = question;
    closeAlert_->sync();
}

// An open question follows the run: once the write begins "Quit" is no longer
// offered, and once the run has ended there is nothing left to ask. A window
// closing without asking goes once the run has ended.
void UpdaterWindow::followRunWhileAsking()
{
    // With the run over, closeQuestionNow gives none, so this close is accepted.
    if (closingWithoutAsking_ && !contentView().orchestrator().isRunning()) {
        close();
        return;
    }
    if (closeQuestion_ == CloseQuestion::none)
        return;
    const CloseQuestion due = closeQuestionNow();
    // The orchestrator can report many changes in one run; an alert whose question still holds is
    // left alone instead of being built again.
    if (due == closeQuestion_)
        return;
    // Both questions look the same to the presenter, as its flag is true for either. Going through
    // none removes the old alert, so that the next call builds one with the new text and buttons.
    // When the run has ended, due is none as well and the second call adds nothing.
    askBeforeClosing(CloseQuestion::none);
    askBeforeClosing(due);
}

// Stops the run as Cancel does; the application lives on until the run has
// ended, so its last lines reach the log.
void UpdaterWindow::quitUpdate()
{
    contentView().orchestrator().cancelUpdate();
    // Has to be set before close(): the run can still count as active after the cancel, and
    // closeEvent would ask again.
    quitChosen_ = true;
    close();
}

// The run cannot be stopped; asking it to is logged with the reason it goes on.
void UpdaterWindow::keepUpdatingUntilTheRunEnds()
{
    contentView().orchestrator().cancelUpdate();
}

// Gives the edges whose band holds the position, two of them at a corner and none inside. In a
// window 720 wide, x from 0 to 5 is the left edge and from 714 to 719 the right; the point (3, 3)
// gives left and top together.
Qt::Edges UpdaterWindow::resizeEdgesAt(QPoint position) const
{
    Qt::Edges edges;
    if (position.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (position.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (position.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (position.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void UpdaterWindow::mousePressEvent(QMouseEvent* event)
{
    const Qt::Edges edges = resizeEdgesAt(event->position().toPoint());
    // Other buttons and presses away from the edges go to the base class. The window system
    // carries out the resize, so no drag is followed here.
    if (event->button() == Qt::LeftButton && edges && windowHandle() != nullptr) {
        windowHandle()->startSystemResize(edges);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void UpdaterWindow::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::Edges edges = resizeEdgesAt(event->position().toPoint());
    // Corners are tested first, as they would also match the test for a left or right edge below.
    // Top left and bottom right lie on the same diagonal and share a cursor; the other two corners
    // take the opposite one. Away from the edges the cursor is unset, or the last resize cursor
    // would stay.
    if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge)))
        setCursor((edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) ? Qt::SizeFDiagCursor
                                                                                                   : Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

} // namespace quarn::updater
