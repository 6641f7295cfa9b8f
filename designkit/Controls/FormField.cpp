/*
 * Supplies the parts that form fields are put together from: a caption row built of labels and a
 * box that paints nothing but its border. Labels get their colour through applyTint, while the box
 * works its colour out again at each paint, so a change of error state needs only a repaint. The
 * border is drawn by a free function, so a view that is no FieldBox can have the same one.
 */
#include "designkit/Controls/FormField.h"

#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace quarn::kit {

const Color& formFieldRed()
{
    static const Color color(Color::appRed().light(), SystemColor::red().dark());
    return color;
}

FieldCaption::FieldCaption(QWidget* parent)
    : QWidget(parent)
    , title_(new QLabel(this))
    , mark_(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(Metrics::SpacingBetween::inputFieldTitleAndSteric));
    row->addWidget(title_);
    row->addWidget(mark_);
    row->addStretch();
    setLabelText(title_, QString(), Font::regular(QuarnFontSize::b2), Color::textPrimary());
    setLabelText(mark_, QStringLiteral("*"), Font::medium(QuarnFontSize::b2), formFieldRed());
}

void FieldCaption::setTitle(const QString& title)
{
    title_->setText(title);
}

void FieldCaption::setTitleColor(const Color& color)
{
    applyTint(title_, color);
}

void FieldCaption::setRequiredMarkVisible(bool visible)
{
    mark_->setVisible(visible);
}

void FieldCaption::addAccessory(QWidget* accessory)
{
    // The constructor's stretch must stay last, to keep the row packed at its leading end. With
    // title, mark and stretch the count is 3, so the first accessory goes in at 2 and the next at
    // 3, after it.
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->insertWidget(row->count() - 1, accessory);
}

FieldBox::FieldBox(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(static_cast<int>(Metrics::Height::inputField));
    setAttribute(Qt::WA_TranslucentBackground);
}

void FieldBox::setShowsError(bool showsError)
{
    if (showsError_ == showsError)
        return;
    showsError_ = showsError;
    update();
}

const Color& FieldBox::outlineColor() const
{
    return showsError_ ? Color::appRed() : Color::strokeColor();
}

void FieldBox::paintEvent(QPaintEvent*)
{
    paintFieldOutline(this, outlineColor());
}

void paintFieldOutline(QWidget* view, const Color& color)
{
    QPainter painter(view);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = Metrics::Width::stroke;
    // A pen is centred on its path, so the path runs half a stroke inside the view; along the edge
    // itself the outer half would be clipped.
    const QRectF outline = QRectF(view->rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const double radius = std::min(Metrics::CornerRadius::inputField, outline.height() / 2);
    painter.setPen(QPen(color.resolved(), stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, radius, radius);
}

void setLabelText(QLabel* label, const QString& text, const QFont& font, const Color& color)
{
    // Plain text keeps a message or path that contains markup characters from being shown as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    applyTint(label, color);
}

} // namespace quarn::kit
