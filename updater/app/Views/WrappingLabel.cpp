#include "updater/app/Views/WrappingLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace quarn::updater::views {

namespace {

QTextOption wrapped(QTextOption option)
{
    option.setWrapMode(WrappingLabel::wrapMode);
    return option;
}

} // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    // Selectable, the label draws through a document, which it keeps for as
    // long as it stays selectable.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Each new layout of the document, QLabel's setting of its option among
    // them, announces itself: the layout that follows wraps as the label does,
    // before anything is measured or drawn.
    if (auto* drawn = findChild<QTextDocument*>()) {
        connect(drawn->documentLayout(), &QAbstractTextDocumentLayout::update, this, [drawn] {
            if (drawn->defaultTextOption().wrapMode() != wrapMode)
                drawn->setDefaultTextOption(wrapped(drawn->defaultTextOption()));
        });
    }
}

QSize WrappingLabel::minimumSizeHint() const
{
    QSize least = QLabel::minimumSizeHint();
    // Beside the text, the room QLabel leaves around it.
    const QMargins around = contentsMargins();
    least.setWidth(narrowestWidth() + around.left() + around.right() + 2 * margin() + std::max(indent(), 0));
    return least;
}

void WrappingLabel::holdTextAsDrawn(QTextDocument& document) const
{
    document.setDocumentMargin(0);
    document.setDefaultFont(font());
    document.setDefaultTextOption(wrapped(QTextOption(alignment())));
    document.setPlainText(text());
}

// Laid out at no width, the text's lines are as wide as its widest word, or
// character where a document breaks a word at any width: a width that holds
// them. Halving between it and none finds the narrowest such width, a few
// layouts of the text, once for each text and font.
int WrappingLabel::narrowestWidth() const
{
    if (!narrowest_ || narrowest_->text != text() || narrowest_->font != font()) {
        QTextDocument document;
        holdTextAsDrawn(document);
        const auto holds = [&document](int width) {
            document.setTextWidth(width);
            return document.idealWidth() <= width;
        };
        document.setTextWidth(0);
        int holding = static_cast<int>(std::ceil(document.idealWidth()));
        int tooNarrow = 0;
        while (tooNarrow + 1 < holding) {
            const int width = tooNarrow + (holding - tooNarrow) / 2;
            if (holds(width))
                holding = width;
            else
                tooNarrow = width;
        }
        narrowest_ = Narrowest{text(), font(), holding};
    }
    return narrowest_->width;
}

} // namespace quarn::updater::views
