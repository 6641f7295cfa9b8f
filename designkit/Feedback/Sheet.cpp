#include "designkit/Feedback/Sheet.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

namespace quarn::kit {

void presentAsSheet(QWidget* host, Binding<bool>& isPresented, QWidget* content, std::function<void()> onDismiss)
{
    auto* sheet = new QDialog(host->window(), Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const QPointer<QDialog> guard(sheet);
    const auto follow = [guard, &isPresented] {
        if (!guard)
            return;
        if (isPresented.value() && !guard->isVisible())
            guard->open();
        else if (!isPresented.value() && guard->isVisible())
            guard->accept();
    };
    QObject::connect(&isPresented, &BindingNotifier::changed, sheet, follow);
    // Closed by its caller clearing the flag, or by the platform (Escape, the
    // window's close): then the flag is cleared here, as the platform does.
    QObject::connect(sheet, &QDialog::finished, sheet, [&isPresented, onDismiss = std::move(onDismiss)] {
        isPresented.set(false);
        if (onDismiss)
            onDismiss();
    });
    follow();
}

} // namespace quarn::kit
