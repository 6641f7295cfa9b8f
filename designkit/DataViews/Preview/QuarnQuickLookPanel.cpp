/*
 * Previews a model's file by having it copied into a cache folder and showing the copy, switching
 * between a loading, a preview and an empty page. Showing the panel or changing the model asks the
 * cache manager for a copy. The manager's state changes run showCacheState, which picks the page
 * and sets cachedFileURL_, and the preview wrapper bound to that value requests the file. The
 * constructor applies the state once before connecting, so the right page is chosen from the
 * start.
 */
#include "designkit/DataViews/Preview/QuarnQuickLookPanel.h"

#include "designkit/Controls/SpinningProgressIndicator.h"
#include "designkit/DataViews/KitSymbol.h"
#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"
#include "designkit/DataViews/Preview/QLPreviewViewWrapper.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quarn::kit {
namespace {

constexpr qreal cornerRadius = 8;

// A centred column: `top` above a caption in the panel's medium face.
QWidget* statePage(QWidget* top, const QString& caption, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(8);
    // This stretch and its twin at the end share the spare height equally, which keeps the column
    // centred vertically.
    column->addStretch();
    column->addWidget(top, 0, Qt::AlignHCenter);
    auto* label = new QLabel(caption, page);
    label->setObjectName(QStringLiteral("caption"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(Font::medium(QuarnFontSize::h3));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Color::textSecondary().resolved());
    label->setPalette(palette);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

} // namespace

QuarnQuickLookPanel::QuarnQuickLookPanel(Binding<QuarnQuickLookPanelModel>& viewModel, int maxWidth, int maxHeight,
                                         std::filesystem::path outputFolderURL, FileCacheService cacheService,
                                         QWidget* parent)
    : QWidget(parent)
    , viewModel_(viewModel)
    , outputFolderURL_(std::move(outputFolderURL))
    , cacheManager_(std::move(cacheService))
    , pages_(new QStackedLayout(this))
{
    setMaximumSize(maxWidth, maxHeight);
    auto* spinner = new SpinningProgressIndicator(SpinningProgressIndicator::ControlSize::regular, this);
    spinner->startAnimation();
    loading_ = statePage(spinner, QCoreApplication::translate("QuarnQuickLookPanel", "Loading..."), this);
    preview_ = new QLPreviewViewWrapper(cachedFileURL_, this);
    auto* eye = new QLabel(this);
    eye->setPixmap(QPixmap::fromImage(kitSymbol(QStringLiteral("eye.slash"), Color::textSecondary().resolved(), 40,
                                                devicePixelRatioF())));
    empty_ = statePage(eye, QCoreApplication::translate("QuarnQuickLookPanel", "No preview available"), this);
    pages_->addWidget(loading_);
    pages_->addWidget(preview_);
    pages_->addWidget(empty_);
    showCacheState();

    connect(&cacheManager_.state(), &BindingNotifier::changed, this, [this] { showCacheState(); });
    // This runs whether or not the panel is visible, so a model change while it is hidden also
    // asks for a copy.
    connect(&viewModel_, &BindingNotifier::changed, this,
            [this] { cacheManager_.cacheFile(viewModel_.value().previewURL, outputFolderURL_); });
}

QuarnQuickLookPanel::~QuarnQuickLookPanel() = default;

QWidget* QuarnQuickLookPanel::currentPage() const { return pages_->currentWidget(); }

QLPreviewViewContainer* QuarnQuickLookPanel::previewView() const { return preview_->container(); }

void QuarnQuickLookPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored; the
    // file was already requested then, so only a show made by the program asks again.
    if (!event->spontaneous())
        cacheManager_.cacheFile(viewModel_.value().previewURL, outputFolderURL_);
}

void QuarnQuickLookPanel::showCacheState()
{
    const QuickLookCacheState& state = cacheManager_.state().value();
    // Copying is tested first, so the loading page wins even if the state also holds a cached URL.
    // The inline preview keeps its file meanwhile.
    if (state.isCopyingFile) {
        pages_->setCurrentWidget(loading_);
    } else if (state.cachedFileURL) {
        // A stacked layout sizes only the page on show, and the previewer
        // decodes for its own size: it gets the page's size first.
        pages_->setCurrentWidget(preview_);
        preview_->setGeometry(rect().marginsRemoved(pages_->contentsMargins()));
        cachedFileURL_.set(state.cachedFileURL);
    } else {
        // Clearing the URL makes the previewer drop a decode still in flight, and lets the same
        // file count as a new request when it comes back.
        cachedFileURL_.set(std::nullopt);
        pages_->setCurrentWidget(empty_);
    }
}

void QuarnQuickLookPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Color::strokeColor().resolved(), 1));
    // The pen is centred on the path, so the inset of half a unit keeps the whole line inside the
    // widget: at width 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 1 and 199 to
    // 200.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace quarn::kit
