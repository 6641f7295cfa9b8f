/*
 * Lays a shaded progress overlay over a view while a file is copied, then shows the copy in a
 * separate window. Control runs through bindings: a new file URL or the view's appearing leads to
 * startCaching, which sets isCaching_ and cachedURL_, and their change signals drive showOverlay
 * and showCachedURL. An event filter on the view keeps the overlay's size in step, and one on the
 * preview window turns a close into a cleared URL.
 */
#include "designkit/DataViews/Preview/QuickLookCacheModifier.h"

#include "designkit/Controls/SpinningProgressIndicator.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"
#include "designkit/DataViews/Preview/QuarnPreviewWindowController.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quarn::kit {
namespace {

constexpr double overlayOpacity = 0.05;
constexpr QSize previewWindowSize(800, 600);

} // namespace

QuickLookCacheModifier::QuickLookCacheModifier(QWidget* view, FileURL& fileURL, std::filesystem::path outputFolderURL,
                                               FileCacheService cacheService)
    : QWidget(view)
    , view_(view)
    , fileURL_(fileURL)
    , outputFolderURL_(std::move(outputFolderURL))
    , spinner_(new SpinningProgressIndicator(SpinningProgressIndicator::ControlSize::regular, this))
    , caption_(new QLabel(QCoreApplication::translate("QuickLookCacheModifier", "Preparing Preview..."), this))
    , runs_(std::move(cacheService))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addStretch();
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setFont(SystemFont::caption());
    applyTint(caption_, Color::textSecondary());
    column->addWidget(caption_, 0, Qt::AlignHCenter);
    column->addStretch();

    // The overlay is outside the view's layout, so its size is copied by hand here and again in
    // eventFilter on each resize.
    view_->installEventFilter(this);
    setGeometry(view_->rect());
    // Called directly because no change has been signalled yet. With nothing being copied it hides
    // the widget, which would otherwise appear along with its parent.
    showOverlay();
    connect(&isCaching_, &BindingNotifier::changed, this, &QuickLookCacheModifier::showOverlay);
    connect(&cachedURL_, &BindingNotifier::changed, this, &QuickLookCacheModifier::showCachedURL);
    connect(&fileURL_, &BindingNotifier::changed, this, [this] { startCaching(fileURL_.value()); });
}

QuickLookCacheModifier::~QuickLookCacheModifier() = default;

void QuickLookCacheModifier::startCaching(const std::optional<std::filesystem::path>& url)
{
    if (!url) {
        // Deselecting is the newest request: a copy still running opens nothing.
        runs_.supersede();
        isCaching_.set(false);
        cachedURL_.set(std::nullopt);
        return;
    }
    // Set before the run starts, so the callback that clears it can only come afterwards and the
    // overlay cannot be left up.
    isCaching_.set(true);
    runs_.start(url, outputFolderURL_, {}, [this](std::optional<std::filesystem::path> copy) {
        isCaching_.set(false);
        // A failed copy arrives as an absent path, which takes the hiding branch of showCachedURL.
        cachedURL_.set(std::move(copy));
    });
}

void QuickLookCacheModifier::showOverlay()
{
    const bool caching = isCaching_.value();
    if (caching) {
        spinner_->startAnimation();
        // Siblings added to the view later would otherwise be stacked above the overlay.
        raise();
    } else {
        spinner_->stopAnimation();
    }
    setVisible(caching);
}

void QuickLookCacheModifier::showCachedURL()
{
    const std::optional<std::filesystem::path>& copy = cachedURL_.value();
    if (!copy) {
        if (window_) {
            // Hidden, not closed: closing is how the user clears the URL.
            window_->window()->hide();
            previewer_->updatePreview(std::nullopt);
        }
        return;
    }
    const QString title = QString::fromStdString(copy->filename().string());
    if (!window_) {
        // The factory keeps the container it makes in previewer_, which updatePreview needs below.
        // The window and the container are then reused for later copies.
        window_ = std::make_unique<QuarnPreviewWindowController>(
            title, [this] { return previewer_ = new QLPreviewViewContainer; }, previewWindowSize);
        window_->window()->installEventFilter(this);
    }
    window_->window()->setWindowTitle(title);
    // Shown first, so the previewer decodes for the size it is laid out at.
    window_->showWindow();
    previewer_->updatePreview(copy);
}

// Watches without consuming: the events go on to the view and the window as usual.
bool QuickLookCacheModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_) {
        if (event->type() == QEvent::Resize)
            setGeometry(view_->rect());
        else if (event->type() == QEvent::Show && !event->spontaneous())
            startCaching(fileURL_.value());
    } else if (window_ && watched == window_->window() && event->type() == QEvent::Close) {
        // The change signal leads to showCachedURL, which also empties the previewer, so the
        // binding and the window agree after the user closes it.
        cachedURL_.set(std::nullopt);
    }
    return QWidget::eventFilter(watched, event);
}

// Black at 5 % opacity dims the view slightly and leaves its content readable under the spinner.
void QuickLookCacheModifier::paintEvent(QPaintEvent*)
{
    QColor shade(Qt::black);
    shade.setAlphaF(overlayOpacity);
    QPainter(this).fillRect(rect(), shade);
}

QuickLookCacheModifier* cachedQuickLookPreview(QWidget* view, QuickLookCacheModifier::FileURL& fileURL,
                                               std::filesystem::path outputFolderURL, FileCacheService cacheService)
{
    return new QuickLookCacheModifier(view, fileURL, std::move(outputFolderURL), std::move(cacheService));
}

} // namespace quarn::kit
