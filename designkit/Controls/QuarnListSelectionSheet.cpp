/*
 * Lays out a checklist above a row of two buttons and ties the confirm button to a working set of
 * ids. Ticks in the checklist write into selectedOptionIds, whose change signal runs refresh(), so
 * confirming is possible only while the set holds an id. Cancelling runs the caller's callback,
 * and confirming calls submit(), which the typed subclass supplies.
 */
#include "designkit/Controls/QuarnListSelectionSheet.h"

#include "designkit/Controls/QuarnButton.h"
#include "designkit/Theme/Metrics.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr int buttonWidth = 130;
constexpr int buttonSpacing = 12;

} // namespace

// selectedOptionIds is declared before listSelection_ and so is filled first, because the
// checklist keeps a reference to it and reads it while being built. submit() is pure virtual here,
// so it is reached only from a click, once the subclass is complete.
QuarnListSelectionSheetBase::QuarnListSelectionSheetBase(OptionIds initialIds, const QString& title,
                                                         std::vector<ListSelectionItem> items,
                                                         std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
    , selectedOptionIds(std::move(initialIds))
    , onCancel_(std::move(onCancel))
    , listSelection_(new QuarnListSelectionView(title, std::move(items), selectedOptionIds, this))
    , cancel_(new QuarnButton(QStringLiteral("Cancel"), std::nullopt, std::nullopt, std::nullopt,
                              QuarnButtonStyle::destructive, std::nullopt,
                              [this] {
                                  if (onCancel_)
                                      onCancel_();
                              },
                              this))
    , confirm_(new QuarnButton(QStringLiteral("Confirm"), std::nullopt, std::nullopt, std::nullopt,
                               QuarnButtonStyle::primary, std::nullopt, [this] { submit(); }, this))
{
    const int padding = Metrics::defaultPadding;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Metrics::defaultSpacing);
    auto* checklist = new QVBoxLayout;
    checklist->setContentsMargins(padding, padding, padding, padding);
    checklist->addWidget(listSelection_);
    column->addLayout(checklist, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(padding, 0, padding, padding);
    buttons->setSpacing(buttonSpacing);
    buttons->addStretch();
    for (QuarnButton* button : {cancel_, confirm_}) {
        button->setFixedWidth(buttonWidth);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    connect(&selectedOptionIds, &BindingNotifier::changed, this, &QuarnListSelectionSheetBase::refresh);
    // The signal reports later changes only; this call disables the button when the starting set
    // is empty.
    refresh();
}

void QuarnListSelectionSheetBase::refresh()
{
    confirm_->setEnabled(!selectedOptionIds.value().empty());
}

} // namespace quarn::kit
