/*
 * Stacks a centred headline above a search bar built over the `query` binding, in a padded column.
 */
#include "designkit/Previews/QuarnSearchBarPreview.h"

#include "designkit/Controls/QuarnSearchBar.h"
#include "designkit/Previews/PreviewSupport.h"
#include "designkit/Theme/Metrics.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quarn::kit {

QuarnSearchBarPreview::QuarnSearchBarPreview(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                               Metrics::defaultPadding);
    column->addWidget(headlineLabel(QStringLiteral("QuarnSearchBar"), this), 0, Qt::AlignHCenter);
    // Given no alignment, unlike the headline, so the column can stretch the bar across its width.
    // The bar is a child of this widget, which deletes it.
    column->addWidget(new QuarnSearchBar(QStringLiteral("Search Time Zone"), query, true, {}, this));
}

} // namespace quarn::kit
