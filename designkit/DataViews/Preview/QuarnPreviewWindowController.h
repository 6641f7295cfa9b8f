#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace quarn::kit {

// A window of its own for any view: titled, closable and resizable but not
// minimisable, opened at the content size and centred on its screen. Building
// it does not show it; the caller shows, raises and closes it.
class QuarnPreviewWindowController {
public:
    QuarnPreviewWindowController(const QString& title, const std::function<QWidget*()>& content, QSize size);
    ~QuarnPreviewWindowController();
    QuarnPreviewWindowController(const QuarnPreviewWindowController&) = delete;
    QuarnPreviewWindowController& operator=(const QuarnPreviewWindowController&) = delete;

    QWidget* window() const { return window_.get(); }
    void showWindow();

private:
    std::unique_ptr<QWidget> window_;
};

} // namespace quarn::kit
