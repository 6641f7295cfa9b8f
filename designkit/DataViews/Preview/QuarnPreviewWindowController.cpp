/*
 * Builds a top-level window around a view made by the caller's factory, sizes and centres it, and
 * leaves it hidden until showWindow is called.
 */
#include "designkit/DataViews/Preview/QuarnPreviewWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace quarn::kit {

QuarnPreviewWindowController::QuarnPreviewWindowController(const QString& title,
                                                           const std::function<QWidget*()>& content, QSize size)
    : window_(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                     Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint))
{
    window_->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The content fills the window at any size.
    QWidget* view = content();
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The layout makes the window the view's parent, so the view is destroyed with window_.
    layout->addWidget(view);
    window_->resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size);
        // For 400 by 300 in an available area of 1920 by 1080 at the origin, the top left corner
        // lands at 760, 390.
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

QuarnPreviewWindowController::~QuarnPreviewWindowController() = default;

void QuarnPreviewWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace quarn::kit
