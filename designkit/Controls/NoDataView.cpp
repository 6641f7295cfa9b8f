/*
 * Centres one wrapping label in a view that expands both ways, and reads the message back from
 * that label instead of keeping a copy.
 */
#include "designkit/Controls/NoDataView.h"

#include "designkit/Controls/FormField.h"
#include "designkit/Theme/Fonts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quarn::kit {

NoDataView::NoDataView(const QString& message, QWidget* parent)
    : QWidget(parent)
    , label_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The alignment keeps the label at its own size; without it the label would fill the view.
    layout->addWidget(label_, 0, Qt::AlignCenter);
    setLabelText(label_, message, Font::medium(QuarnFontSize::h3), Color::appGray());
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QString NoDataView::message() const
{
    return label_->text();
}

} // namespace quarn::kit
