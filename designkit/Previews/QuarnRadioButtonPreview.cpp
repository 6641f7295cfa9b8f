/*
 * Shows one radio button whose click flips a bound flag, and whose selected state is set back from
 * that flag.
 */
#include "designkit/Previews/QuarnRadioButtonPreview.h"

#include "designkit/Controls/QuarnRadioButton.h"
#include "designkit/Theme/Metrics.h"

#include <QVBoxLayout>

namespace quarn::kit {

QuarnRadioButtonPreview::QuarnRadioButtonPreview(QWidget* parent)
    : QWidget(parent)
    , isSelected(false)
    , radioButton_(new QuarnRadioButton(QStringLiteral("Log Text Files"), false,
                                        [this] { isSelected.set(!isSelected.value()); }, this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                               Metrics::defaultPadding);
    column->addWidget(radioButton_, 0, Qt::AlignHCenter);
    // Setting `isSelected` from outside reaches the button by this connection too. The signal
    // carries no value here, so the slot reads the current one: a first click turns false to true,
    // then calls setSelected(true).
    connect(&isSelected, &BindingNotifier::changed, this, [this] { radioButton_->setSelected(isSelected.value()); });
}

} // namespace quarn::kit
