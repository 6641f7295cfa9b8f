#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"

#include "core/Utils/Utils.h"
#include "designkit/Theme/Fonts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QThreadPool>

namespace quarn::kit {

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
}

void QLPreviewViewContainer::updatePreview(const std::optional<std::filesystem::path>& url)
{
    if (url == currentURL_)
        return;
    currentURL_ = url;
    if (!url)
        return;
    const QSize bounds = (size().expandedTo(QSize(64, 64)) * devicePixelRatioF());
    QPointer<QLPreviewViewContainer> container(this);
    Loader loader = loader_;
    QThreadPool::globalInstance()->start([container, loader, file = *url, bounds] {
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            return;
        auto content = std::make_shared<PreviewContent>(loader(file, bounds));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [container, file, content] {
                // A later request replaced this one, or the container is gone.
                if (container && container->currentURL_ == file)
                    container->show(file, std::move(*content));
            },
            Qt::QueuedConnection);
    });
}

void QLPreviewViewContainer::show(const std::filesystem::path& url, PreviewContent content)
{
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
        card_->setText(QStringList{content.name, content.kindText, size}.join(u'\n'));
        pages_->setCurrentWidget(card_);
        break;
    }
    }
    shownURL_ = url;
    shown_ = std::move(content);
    emit previewShown();
}

} // namespace quarn::kit
