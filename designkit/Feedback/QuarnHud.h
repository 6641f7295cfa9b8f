#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/SpinningProgressIndicator.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace quarn::kit {

// Shows `content` and, while the caller's `isLoading` is true, a small dark
// panel over its centre with a white spinner and an optional message. Only
// the panel covers the content; the rest stays visible and usable.
class QuarnHud : public QWidget {
    Q_OBJECT
public:
    QuarnHud(Binding<bool>& isLoading, std::optional<QString> text,
             SpinningProgressIndicator::ControlSize controlSize, QWidget* content, QWidget* parent = nullptr);

    QWidget* panel() const { return panel_; }
    QLabel* message() const { return message_; }
    SpinningProgressIndicator* spinner() const { return spinner_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void placePanel();

    Binding<bool>& isLoading_;
    QWidget* panel_;
    SpinningProgressIndicator* spinner_;
    QLabel* message_ = nullptr;
};

// Demonstrates the overlay without and with a message.
class QuarnHudPreview : public QWidget {
    Q_OBJECT
public:
    explicit QuarnHudPreview(QWidget* parent = nullptr);

private:
    Binding<bool> alwaysLoading_{true};
};

} // namespace quarn::kit
