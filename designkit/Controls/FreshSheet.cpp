/*
 * Builds a sheet for each presentation and throws it away at the close. A shared guarded pointer
 * links the two steps: it is set while a sheet is up and null in between.
 */
#include "designkit/Controls/FreshSheet.h"

#include "designkit/Feedback/Sheet.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace quarn::kit {

void presentFreshSheet(QWidget* host, Binding<bool>& isPresented, std::function<QWidget*()> makeContent)
{
    // The sheet of the current presentation; none between presentations.
    auto shown = std::make_shared<QPointer<QWidget>>();
    const auto present = [host, &isPresented, makeContent = std::move(makeContent), shown] {
        // The second test keeps a further change signal from stacking another sheet on the one
        // already up.
        if (!isPresented.value() || *shown)
            return;
        QWidget* content = makeContent();
        presentAsSheet(host, isPresented, content, [&isPresented, shown] {
            QWidget* sheet = shown->data();
            shown->clear();
            if (!sheet)
                return;
            // Gone for good: it must not answer the next presentation.
            QObject::disconnect(&isPresented, nullptr, sheet, nullptr);
            sheet->deleteLater();
        });
        QWidget* sheet = content->window();
        *shown = sheet;
        QObject::connect(host, &QObject::destroyed, sheet, [sheet] { delete sheet; });
        QObject::connect(&isPresented, &QObject::destroyed, sheet, [sheet] { delete sheet; });
    };
    QObject::connect(&isPresented, &BindingNotifier::changed, host, present);
    // Covers a flag that is already true, for which no change signal would come.
    present();
}

} // namespace quarn::kit
