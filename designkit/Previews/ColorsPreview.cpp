/*
 * Shows the kit's named colours as a scrolling gallery of titled sections. The ColorsPreview
 * constructor fills its lists from the Color factories, then passes each list to makeSection,
 * which returns a widget with a heading over a grid of cells. A cell stacks a ColorSwatch on a
 * caption that wrappedAnywhere has already broken into lines. Qt parentage owns the whole tree
 * once setWidget has taken the content widget.
 */
#include "designkit/Previews/ColorsPreview.h"

#include "designkit/Theme/Metrics.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr int swatchSide = 60;
constexpr int swatchCornerRadius = 8;
constexpr int swatchNameWidth = 80;

// A name wider than its column breaks between letters rather than being cut:
// QLabel's own wrapping breaks only between words.
QString wrappedAnywhere(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // A line must get its width before its start and length are read: the width decides how many
    // characters it takes, and so where the next createLine begins. The loop ends when the text is
    // used up and createLine returns an invalid line. Trimming drops the space left over at a
    // break between words.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

QWidget* makeSection(const QString& title, const ColorsPreview::NamedColors& colors,
                     const ColorsPreview::GridColumns& columns, QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* rows = new QVBoxLayout(section);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);

    auto* heading = new QLabel(title, section);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(15);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setContentsMargins(4, 0, 0, 0);
    rows->addWidget(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(columns.spacing);
    grid->setVerticalSpacing(20);
    // Set for columns that get no cell too, so a section with a single colour still lays out the
    // full number of columns instead of spreading its swatch over the width.
    for (int column = 0; column < columns.count; ++column) {
        grid->setColumnStretch(column, 1);
        grid->setColumnMinimumWidth(column, columns.minimumWidth);
    }
    int index = 0;
    for (const auto& [name, color] : colors) {
        auto* cell = new QWidget(section);
        cell->setObjectName(name);
        auto* cellStack = new QVBoxLayout(cell);
        cellStack->setContentsMargins(0, 0, 0, 0);
        cellStack->addWidget(new ColorSwatch(color, cell), 0, Qt::AlignHCenter);
        auto* label = new QLabel(cell);
        label->setTextFormat(Qt::PlainText);
        QFont caption = label->font();
        caption.setPixelSize(10);
        label->setFont(caption);
        // The breaks are measured with the label's own font and maximum width. Changing either in
        // one place alone would put the breaks where the drawn text does not need them.
        label->setText(wrappedAnywhere(name, caption, swatchNameWidth));
        label->setAlignment(Qt::AlignHCenter);
        label->setMaximumWidth(swatchNameWidth);
        cellStack->addWidget(label, 0, Qt::AlignHCenter);
        // Cells fill row by row: with 4 columns, index 3 lands at row 0, column 3 and index 5 at
        // row 1, column 1. The count must not be zero, as it is the divisor.
        grid->addWidget(cell, index / columns.count, index % columns.count, Qt::AlignCenter);
        ++index;
    }
    rows->addLayout(grid);
    return section;
}

} // namespace

ColorSwatch::ColorSwatch(Color color, QWidget* parent)
    : QWidget(parent)
    , color_(std::move(color))
{
    setFixedSize(swatchSide, swatchSide);
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor stroke(Qt::gray);
    stroke.setAlphaF(0.2f);
    painter.setPen(QPen(stroke, 1));
    // The colour is resolved at each repaint rather than stored as a QColor.
    painter.setBrush(color_.resolved());
    // A one-pixel pen is centred on its path, so the path is drawn in by half a pixel. In the
    // 60-pixel square it runs from 0.5 to 59.5, and the stroke fills the outermost pixels without
    // being clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), swatchCornerRadius, swatchCornerRadius);
}

ColorsPreview::ColorsPreview(QWidget* parent)
    : QScrollArea(parent)
    , appColors{{QStringLiteral("appPrimary"), Color::appPrimary()},
                {QStringLiteral("appSecondary"), Color::appSecondary()},
                {QStringLiteral("appBackground"), Color::appBackground()},
                {QStringLiteral("appWhite"), Color::appWhite()},
                {QStringLiteral("appRed"), Color::appRed()},
                {QStringLiteral("appGray"), Color::appGray()}}
    , textColors{{QStringLiteral("textPrimary"), Color::textPrimary()},
                 {QStringLiteral("textSecondary"), Color::textSecondary()},
                 {QStringLiteral("textTertiary"), Color::textTertiary()}}
    , buttonTextColors{{QStringLiteral("primaryButtonText"), Color::primaryButtonText()},
                       {QStringLiteral("secondaryButtonText"), Color::secondaryButtonText()}}
    , dividerColors{{QStringLiteral("divider"), Color::divider()}}
    , effectColors{{QStringLiteral("onSurface"), Color::onSurface()},
                   {QStringLiteral("shadowColor"), Color::shadowColor()},
                   {QStringLiteral("strokeColor"), Color::strokeColor()}}
{
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::NoFocus); // it would show no sign of holding the focus

    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setSpacing(32);
    sections->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                                 Metrics::defaultPadding);
    sections->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    sections->addWidget(makeSection(QStringLiteral("App Colors"), appColors, columns, content));
    sections->addWidget(makeSection(QStringLiteral("Text Colors"), textColors, columns, content));
    sections->addWidget(makeSection(QStringLiteral("Button Text Colors"), buttonTextColors, columns, content));
    sections->addWidget(makeSection(QStringLiteral("Divider Colors"), dividerColors, columns, content));
    sections->addWidget(makeSection(QStringLiteral("Effect Colors"), effectColors, columns, content));
    // Called once the content has its layout and sections; the scroll area then owns the content
    // widget, which was made without a parent.
    setWidget(content);
    appBackground(this);
    // The viewport is a separate widget lying over the scroll area, so it needs the background as
    // well.
    appBackground(viewport());
}

} // namespace quarn::kit
