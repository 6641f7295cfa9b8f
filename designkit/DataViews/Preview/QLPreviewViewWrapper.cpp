/*
 * Forwards a bound file URL to the inline previewer that fills it: the constructor requests the
 * current value, then connects, so later changes take the same route.
 */
#include "designkit/DataViews/Preview/QLPreviewViewWrapper.h"

#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"

#include <QVBoxLayout>

namespace quarn::kit {

QLPreviewViewWrapper::QLPreviewViewWrapper(Binding<std::optional<std::filesystem::path>>& url, QWidget* parent,
                                           PreviewLoader loader)
    : QWidget(parent)
    , url_(url)
    , container_(new QLPreviewViewContainer(this, std::move(loader)))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_);
    requestBoundFile();
    connect(&url_, &BindingNotifier::changed, this, &QLPreviewViewWrapper::requestBoundFile);
}

void QLPreviewViewWrapper::requestBoundFile()
{
    // A notification that carries an unchanged URL is harmless, as updatePreview ignores it.
    container_->updatePreview(url_.value());
}

} // namespace quarn::kit
