/*
 * Puts the runs into one QTextDocument, built once in the constructor, and leaves wrapping,
 * measuring and drawing to it. Measuring and painting share that document, so each sets the
 * default font and the text width before using it, as the call before may have left others behind.
 */
#include "designkit/Feedback/StyledText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace quarn::kit {

QString StyledText::plainText() const
{
    QString text;
    for (const Run& run : runs)
        text += run.text;
    return text;
}

StyledTextLabel::StyledTextLabel(const StyledText& text, QWidget* parent)
    : QWidget(parent)
    , document_(new QTextDocument(this))
{
    document_->setDocumentMargin(0);
    QTextCursor cursor(document_);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // Set before the loop because blocks begun by line breaks in the runs inherit it.
    cursor.setBlockFormat(centred);
    for (const StyledText::Run& run : text.runs) {
        QTextCharFormat format;
        if (run.font)
            format.setFont(*run.font);
        // insertText takes the text as it stands; line breaks become blocks.
        cursor.insertText(run.text, format);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString StyledTextLabel::plainText() const
{
    return document_->toPlainText();
}

int StyledTextLabel::heightForWidth(int width) const
{
    document_->setDefaultFont(font());
    document_->setTextWidth(width);
    return static_cast<int>(std::ceil(document_->size().height()));
}

QSize StyledTextLabel::sizeHint() const
{
    document_->setDefaultFont(font());
    document_->setTextWidth(-1);
    const QSizeF ideal = document_->size();
    return {static_cast<int>(std::ceil(ideal.width())), static_cast<int>(std::ceil(ideal.height()))};
}

void StyledTextLabel::paintEvent(QPaintEvent*)
{
    document_->setDefaultFont(font());
    document_->setTextWidth(width());
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The layout draws uncoloured text in the Text role, whereas this widget stands on a window
    // background.
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    document_->documentLayout()->draw(&painter, context);
}

} // namespace quarn::kit
