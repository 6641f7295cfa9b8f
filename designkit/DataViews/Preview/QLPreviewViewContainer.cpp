/*
 * Decodes a requested file on a pool thread and shows the result on one of four stacked pages:
 * blank, picture, text or card. A request goes from updatePreview through decode to the worker,
 * whose content is posted back to the main thread, where present swaps the page and signals. Each
 * decode takes a new generation number, and a result is presented only while its number and URL
 * are still current. Resizing restarts a timer, and when it runs out the picture on show is
 * decoded again at the new size.
 */
#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"

#include "core/Utils/Utils.h"
#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/Fonts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QThreadPool>

#include <chrono>

namespace quarn::kit {

namespace {

constexpr std::chrono::milliseconds refitDelay{100};

} // namespace

QLPreviewViewContainer::QLPreviewViewContainer(QWidget* parent, Loader loader)
    : QWidget(parent)
    , loader_(std::move(loader))
    , pages_(new QStackedLayout(this))
    , picture_(new QLabel(this))
    , text_(new QPlainTextEdit(this))
    , card_(new QLabel(this))
{
    auto* empty = new QWidget(this);
    pages_->addWidget(empty);
    picture_->setAlignment(Qt::AlignCenter);
    pages_->addWidget(picture_);
    text_->setReadOnly(true);
    text_->setFont(Font::monospaced(12));
    pages_->addWidget(text_);
    card_->setAlignment(Qt::AlignCenter);
    card_->setTextFormat(Qt::PlainText); // a file name is never markup
    card_->setFont(Font::regular(QuarnFontSize::b2));
    pages_->addWidget(card_);
    pages_->setCurrentWidget(empty);
    refitTimer_.setSingleShot(true);
    refitTimer_.setInterval(refitDelay);
    connect(&refitTimer_, &QTimer::timeout, this, &QLPreviewViewContainer::refit);
}

void QLPreviewViewContainer::updatePreview(const std::optional<std::filesystem::path>& url)
{
    if (url == currentURL_)
        return;
    currentURL_ = url;
    // An absent URL starts no decode and leaves the old page up, but a result still in flight no
    // longer matches currentURL_ and is dropped.
    if (url)
        decode(*url, true);
}

void QLPreviewViewContainer::decode(const std::filesystem::path& url, bool isNewRequest)
{
    // The floor of 64 applies before scaling, so a container not yet laid out still gets usable
    // bounds: 300 by 20 at ratio 2 decodes for 600 by 128.
    const QSize bounds = (size().expandedTo(QSize(64, 64)) * devicePixelRatioF());
    const std::uint64_t generation = ++decodeGeneration_;
    // A refit that overtakes a request's decoding shows the request in its place.
    isNewRequest = newRequestPending_ = isNewRequest || newRequestPending_;
    // The container may be destroyed while the worker runs, so the worker carries this guarded
    // pointer and copies of everything else, and the pointer is tested only back on the main
    // thread.
    QPointer<QLPreviewViewContainer> container(this);
    Loader loader = loader_;
    QThreadPool::globalInstance()->start([container, loader, file = url, bounds, generation, isNewRequest] {
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            return;
        auto content = std::make_shared<PreviewContent>(loader(file, bounds));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [container, file, content, generation, isNewRequest] {
                // A later request replaced this one, or the container is gone.
                if (container && container->currentURL_ == file && container->decodeGeneration_ == generation)
                    container->present(file, std::move(*content), isNewRequest);
            },
            Qt::QueuedConnection);
    });
}

void QLPreviewViewContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (shown_ && shown_->kind == PreviewContent::Kind::image)
        refitTimer_.start();
}

void QLPreviewViewContainer::refit()
{
    // Only the picture on show is fitted again; a newer request decodes for the new size anyway.
    if (shownURL_ && currentURL_ == shownURL_ && shown_ && shown_->kind == PreviewContent::Kind::image)
        decode(*shownURL_, false);
}

void QLPreviewViewContainer::present(const std::filesystem::path& url, PreviewContent content, bool isNewRequest)
{
    // A plain refit keeps the existing item; only a request replaces it.
    if (isNewRequest)
        previewItem_.emplace(url, QString::fromStdString(url.filename().string()));
    newRequestPending_ = false;
    switch (content.kind) {
    case PreviewContent::Kind::image:
        picture_->setPixmap(QPixmap::fromImage(content.image));
        pages_->setCurrentWidget(picture_);
        break;
    case PreviewContent::Kind::text:
        text_->setPlainText(content.textTruncated ? content.text + QStringLiteral("\n…") : content.text);
        pages_->setCurrentWidget(text_);
        break;
    case PreviewContent::Kind::informationCard: {
        const QString size = content.size ? QString::fromStdString(Utils::formatSize(*content.size,
                                                                                     Utils::CountStyle::file))
                                          : QString();
        card_->setText(QStringList{boundedParagraph(content.name), boundedParagraph(content.kindText), size}.join(u'\n'));
        pages_->setCurrentWidget(card_);
        break;
    }
    }
    // Stored before the signal, so a slot that reads shownURL or shownContent sees the new
    // preview.
    shownURL_ = url;
    shown_ = std::move(content);
    emit previewShown();
}

} // namespace quarn::kit
