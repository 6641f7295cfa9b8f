#include "designkit/Gallery/ContentView.h"

#include "designkit/Feedback/ProgressViews.h"
#include "designkit/Feedback/QuarnHud.h"
#include "designkit/Feedback/QuarnInputAlertViewPreview.h"
#include "designkit/Feedback/QuarnToast.h"
#include "designkit/Previews/ColorsPreview.h"
#include "designkit/Previews/FontsPreview.h"
#include "designkit/Previews/QuarnAssetPreview.h"
#include "designkit/Previews/QuarnBrowseFieldPreview.h"
#include "designkit/Previews/QuarnButtonPreview.h"
#include "designkit/Previews/QuarnDatePickerPreview.h"
#include "designkit/Previews/QuarnDropdownPreview.h"
#include "designkit/Previews/QuarnRadioButtonPreview.h"
#include "designkit/Previews/QuarnSearchBarPreview.h"
#include "designkit/Previews/QuarnTextFieldPreview.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

QWidget* padded(QWidget* content)
{
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                               Metrics::defaultPadding);
    layout->addWidget(content);
    return frame;
}

// A demo that scrolls on its own shows the whole of its content here, where
// the page scrolls.
QWidget* unfolded(QScrollArea* demo)
{
    demo->setMinimumHeight(demo->widget()->sizeHint().height() + 2 * demo->frameWidth());
    demo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return demo;
}

bool stretches(QWidget* demo)
{
    return QWidgetItem(demo).expandingDirections() & Qt::Horizontal;
}

QWidget* radioButtonPreviewSelected()
{
    auto* preview = new QuarnRadioButtonPreview;
    preview->isSelected.set(true);
    return preview;
}

} // namespace

ContentView::ContentView(QWidget* parent)
    : QScrollArea(parent)
    , inputAlertPreview_(new QuarnInputAlertViewPreview)
{
    items_ = {
        new FontsPreview(QStringLiteral("Hello World!, How are you?")),
        unfolded(new ColorsPreview),
        radioButtonPreviewSelected(),
        new QuarnAssetPreview,
        new QuarnBrowseFieldPreview,
        unfolded(new QuarnButtonPreview),
        new QuarnDropdownPreview,
        new QuarnSearchBarPreview,
        new QuarnTextFieldPreview,
        new QuarnProgressBar({QStringLiteral("Case Information"), QStringLiteral("Select Plugins"),
                              QStringLiteral("Analyzing Artifacts")},
                             0),
        new QuarnDatePickerPreview,
        padded(inputAlertPreview_),
        new ToastPreview,
        new QuarnHudPreview,
    };

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(itemSpacing);
    column->setAlignment(Qt::AlignTop);
    // Each demo is offered the page's width: one that stretches takes it all,
    // the others keep their own width, centred.
    for (QWidget* item : items_) {
        item->setParent(page); // as a window of its own it would not stretch
        if (stretches(item)) {
            // Between two stretches that grow only once the demo can grow no more.
            auto* row = new QHBoxLayout;
            row->addStretch(0);
            row->addWidget(item, 1);
            row->addStretch(0);
            column->addLayout(row);
        } else {
            column->addWidget(item, 0, Qt::AlignHCenter);
        }
    }

    setWidget(page);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A scroll area shows no sign of holding the focus: Tab passes it by and
    // reaches the demos, each scrolled into view as it takes the focus.
    setFocusPolicy(Qt::NoFocus);
    appBackground(viewport());
    appBackground(page);
}

} // namespace quarn::kit
