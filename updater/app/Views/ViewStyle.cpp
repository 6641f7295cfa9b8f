/*
 * Provides the colours, fonts, controls and painted surfaces that the views share. Colours come in
 * two forms: a kit::Color holds a light and a dark value and is resolved when painting, while
 * schemed() and tintFill() pick a plain QColor for the scheme in force at the call. The make
 * functions build child widgets for a given parent, and the button helpers pass extra settings to
 * the file's own button class through Qt properties. The widget classes paint themselves and look
 * up the scheme anew in each paint event.
 */
#include "updater/app/Views/ViewStyle.h"

#include "updater/app/Views/WrappingLabel.h"

#include "designkit/Theme/ColorScheme.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/QuarnAsset.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <cmath>

namespace quarn::updater::views {

namespace {

// Dynamic property names shared by the button helpers, which write them, and PushButton, which
// reads them. Callers hold a plain QPushButton pointer, so this is how the settings reach the
// class hidden in this file.
constexpr const char* destructiveProperty = "destructive";
constexpr const char* symbolProperty = "symbol";
constexpr const char* symbolSizeProperty = "symbolSize";
constexpr int symbolSpacing = 6;

// A symbol drawn in one colour into a square of `side` points.
QImage tintedSymbol(const QString& name, double side, const QColor& color, qreal ratio)
{
    QSvgRenderer renderer(QStringLiteral(":/quarn/symbols/%1.svg").arg(name));
    // Rounded up so that a fractional size is not cut: 9 points at a ratio of 1.25 are 11.25
    // pixels and become 12.
    const int pixels = static_cast<int>(std::ceil(side * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // Keeps the alpha of the drawn symbol and swaps its colour, so the colours in the SVG itself
    // do not matter.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    // Set after painting, because the code above measures in device pixels. With the ratio set
    // earlier, the painter would scale those coordinates a second time.
    image.setDevicePixelRatio(ratio);
    return image;
}

QColor rgb(int red, int green, int blue, double opacity = 1.0)
{
    QColor color(red, green, blue);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor white(double level) { return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level)); }

// Must stay in step with qtWeight(): systemFont() uses both for the same weight, the face name
// here and the numeric weight there.
QString faceName(Weight weight)
{
    switch (weight) {
    case Weight::regular: return QStringLiteral("Poppins-Regular");
    case Weight::medium: return QStringLiteral("Poppins-Medium");
    case Weight::semibold: return QStringLiteral("Poppins-SemiBold");
    case Weight::bold: return QStringLiteral("Poppins-Bold");
    case Weight::black: return QStringLiteral("Poppins-ExtraBold");
    }
    return QStringLiteral("Poppins-Regular");
}

QFont::Weight qtWeight(Weight weight)
{
    switch (weight) {
    case Weight::regular: return QFont::Normal;
    case Weight::medium: return QFont::Medium;
    case Weight::semibold: return QFont::DemiBold;
    case Weight::bold: return QFont::Bold;
    case Weight::black: return QFont::Black;
    }
    return QFont::Normal;
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Our drawing of the platform's push button, resolved against the colour
// scheme each time it paints.
class PushButton : public QPushButton {
public:
    PushButton(const QString& title, ControlSize size, ButtonStyle style, QWidget* parent)
        : QPushButton(title, parent)
        , style_(style)
    {
        const double fontSize = size == ControlSize::small ? 11 : 13;
        setFont(systemFont(fontSize, style == ButtonStyle::borderedProminent ? Weight::semibold : Weight::medium));
        // Small, regular and any larger size give heights of 20, 26 and 32 and paddings of 8, 12
        // and 16. A plain button gets no minimum height, so its contents can decide.
        const int height = size == ControlSize::small ? 20 : size == ControlSize::regular ? 26 : 32;
        if (style != ButtonStyle::plain)
            setMinimumHeight(height);
        horizontalPadding_ = size == ControlSize::small ? 8 : size == ControlSize::regular ? 12 : 16;
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

    // A plain button that holds a layout takes its size from that layout. Otherwise the size is
    // the title, the symbol with its gap and the padding on both sides: a 50 point title with a 14
    // point symbol at regular size needs 50 + 20 + 24 = 94.
    QSize sizeHint() const override
    {
        if (style_ == ButtonStyle::plain && layout() != nullptr)
            return layout()->sizeHint();
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + symbolWidth() + 2 * horizontalPadding_,
                std::max(minimumHeight(), metrics.height() + 6)};
    }
    // The same as the preferred size, so a layout that respects minimum sizes does not squeeze the
    // title.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.45);
        // The outline is 0.8 wide and reaches 0.4 to each side of its path, so an inset of 0.5
        // keeps it inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool pressed = isDown();
        // Each case leaves the painter's pen in the text colour. The code after the switch draws
        // the title with that pen and tints the symbol to match, so a new style has to set it too.
        switch (style_) {
        case ButtonStyle::borderedProminent: {
            QColor fill = schemed(rgb(0, 122, 255), rgb(10, 132, 255));
            painter.fillPath(roundedRect(frame, 6), pressed ? fill.darker(120) : fill);
            painter.setPen(Qt::white);
            break;
        }
        case ButtonStyle::automatic: {
            const QColor fill = schemed(pressed ? white(0.88) : Qt::white, pressed ? white(0.45) : white(0.36));
            painter.fillPath(roundedRect(frame, 5), fill);
            painter.setPen(QPen(schemed(rgb(0, 0, 0, 0.18), rgb(255, 255, 255, 0.12)), 0.8));
            painter.drawPath(roundedRect(frame, 5));
            // Only this style looks at the destructive flag; the other two ignore it.
            painter.setPen((property(destructiveProperty).toBool() ? SystemColor::red() : foreground(TextStyle::primary)).resolved());
            break;
        }
        case ButtonStyle::plain:
            if (pressed)
                painter.setOpacity(painter.opacity() * 0.7);
            painter.setPen(foreground(TextStyle::primary).resolved());
            break;
        }
        // A button without a title paints no symbol either. For a plain button with a layout, the
        // child widgets show the contents.
        if (text().isEmpty())
            return;
        painter.setFont(font());
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        // Symbol, gap and title are centred as one group. In a button 120 wide, a 50 point title
        // with a 14 point symbol starts at (120 - 50 - 20) / 2 = 25, and the title follows at 45.
        const int left = (width() - textWidth - symbolWidth()) / 2;
        if (const double side = property(symbolSizeProperty).toDouble(); side > 0) {
            painter.drawImage(QPointF(left, (height() - side) / 2),
                              tintedSymbol(property(symbolProperty).toString(), side, painter.pen().color(), devicePixelRatioF()));
        }
        painter.drawText(QRect(left + symbolWidth(), 0, textWidth, height()), Qt::AlignCenter, text());
    }

    int symbolWidth() const
    {
        const double side = property(symbolSizeProperty).toDouble();
        // An unset property converts to 0, so a button without a symbol reserves neither width nor
        // gap.
        return side > 0 ? static_cast<int>(std::ceil(side)) + symbolSpacing : 0;
    }

private:
    ButtonStyle style_;
    int horizontalPadding_ = 12;
};

} // namespace

QColor brandGold(double opacity) { return QColor::fromRgbF(0.96f, 0.73f, 0.13f, static_cast<float>(opacity)); }

namespace SystemColor {
// Like the other colours here, built on first use and kept until the program ends, so the
// reference can be held and no order of static initialisation matters. The first value is for the
// light scheme, the second for the dark one.
const kit::Color& red()
{
    static const kit::Color color(rgb(255, 59, 48), rgb(255, 69, 58));
    return color;
}
const kit::Color& orange()
{
    static const kit::Color color(rgb(255, 149, 0), rgb(255, 159, 10));
    return color;
}
const kit::Color& green()
{
    static const kit::Color color(rgb(52, 199, 89), rgb(48, 209, 88));
    return color;
}
const kit::Color& separator()
{
    static const kit::Color color(rgb(0, 0, 0, 0.12), rgb(255, 255, 255, 0.14));
    return color;
}
const kit::Color& textBackground()
{
    static const kit::Color color(Qt::white, rgb(30, 30, 30));
    return color;
}
} // namespace SystemColor

const kit::Color& foreground(TextStyle style)
{
    static const kit::Color primary(rgb(0, 0, 0, 0.85), rgb(255, 255, 255, 0.88));
    static const kit::Color secondary(rgb(0, 0, 0, 0.5), rgb(255, 255, 255, 0.55));
    static const kit::Color tertiary(rgb(0, 0, 0, 0.28), rgb(255, 255, 255, 0.28));
    switch (style) {
    case TextStyle::primary: return primary;
    case TextStyle::secondary: return secondary;
    case TextStyle::tertiary: return tertiary;
    }
    return primary;
}

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with an opacity
// of 0.12 ends at 0.06.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

kit::Color withOpacity(const kit::Color& color, double opacity)
{
    return kit::Color(withOpacity(color.light(), opacity), withOpacity(color.dark(), opacity));
}

// The choice is made at the call and does not follow a later change of scheme. Call it while
// painting, or keep a kit::Color where the colour is stored.
QColor schemed(const QColor& light, const QColor& dark)
{
    return kit::currentColorScheme() == kit::ColorScheme::dark ? dark : light;
}

QColor tintFill(const QColor& tint, double lightOpacity, double darkOpacity)
{
    return withOpacity(tint, kit::currentColorScheme() == kit::ColorScheme::dark ? darkOpacity : lightOpacity);
}

QFont systemFont(double size, Weight weight)
{
    QFont font = kit::Font::custom(faceName(weight), size);
    font.setWeight(qtWeight(weight));
    return font;
}

QFont monospacedFont(double size) { return kit::Font::monospaced(size); }

QFont headlineFont() { return systemFont(13, Weight::semibold); }
QFont subheadlineFont() { return systemFont(11); }

namespace {

// `label` showing its text as plain text, in `font` and `color`.
QLabel* styled(QLabel* label, const QFont& font, const kit::Color& color)
{
    label->setFont(font);
    // QLabel otherwise guesses the format and would render text that looks like HTML as markup.
    // Plain text shows it literally.
    label->setTextFormat(Qt::PlainText);
    setLabelColor(label, color);
    return label;
}

} // namespace

QLabel* makeLabel(const QString& text, const QFont& font, const kit::Color& color, QWidget* parent)
{
    return styled(new QLabel(text, parent), font, color);
}

QLabel* makeLabel(const QString& text, const QFont& font, TextStyle style, QWidget* parent)
{
    return makeLabel(text, font, foreground(style), parent);
}

QLabel* makeWrappingLabel(const QString& text, const QFont& font, TextStyle style, QWidget* parent)
{
    return styled(new WrappingLabel(text, parent), font, foreground(style));
}

void setLabelColor(QLabel* label, const kit::Color& color) { kit::applyTint(label, color); }

QPushButton* makeButton(const QString& title, ControlSize size, ButtonStyle style, QWidget* parent)
{
    return new PushButton(title, size, style, parent);
}

// Takes effect on buttons from makeButton(), whose class reads these properties. A size of 0 or
// less shows no symbol.
void setButtonSymbol(QPushButton* button, const QString& name, double size)
{
    button->setProperty(symbolProperty, name);
    button->setProperty(symbolSizeProperty, size);
    // Setting a dynamic property neither lays out nor repaints by itself. The symbol widens the
    // size hint, so the layout has to ask for it again.
    button->updateGeometry();
    button->update();
}

void setDestructive(QPushButton* button)
{
    button->setProperty(destructiveProperty, true);
    button->update();
}

QWidget* makeDivider(QWidget* parent)
{
    auto* divider = Rule::solid(SystemColor::separator(), parent);
    divider->setObjectName(QStringLiteral("divider"));
    // Rule::solid() makes a rule 2 points high. Its painting takes the smaller of that and the
    // widget's height, so fixing the height here is enough for a line of 1.
    divider->setFixedHeight(1);
    return divider;
}

ScreenBackground::ScreenBackground(QWidget* parent) : QWidget(parent) {}

QColor ScreenBackground::top() { return schemed(QColor::fromRgbF(0.97f, 0.97f, 0.98f), QColor::fromRgbF(0.13f, 0.13f, 0.16f)); }
QColor ScreenBackground::bottom() { return schemed(QColor::fromRgbF(0.93f, 0.93f, 0.95f), QColor::fromRgbF(0.10f, 0.10f, 0.12f)); }

void ScreenBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, top());
    gradient.setColorAt(1, bottom());
    painter.fillRect(rect(), gradient);
}

BarBackground::BarBackground(QWidget* parent) : QWidget(parent) {}

QColor BarBackground::color() { return schemed(white(0.95), white(0.12)); }

void BarBackground::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), color());
}

// The widget's height is rounded up to whole points, while height_ keeps the exact thickness to
// paint: 1.5 gives a widget of 2 with a line of 1.5 at its top.
Rule::Rule(double height, QWidget* parent)
    : QWidget(parent)
    , height_(height)
{
    setFixedHeight(static_cast<int>(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

Rule* Rule::gold(QWidget* parent)
{
    auto* rule = new Rule(2, parent);
    const kit::Color faded(brandGold(0.6));
    // Three stops lie at 0, 0.5 and 1 of the width, so the rule is full gold in the middle and
    // fades to 60 % at both ends.
    rule->setColors({faded, kit::Color(brandGold()), faded});
    return rule;
}

Rule* Rule::solid(const kit::Color& color, QWidget* parent)
{
    auto* rule = new Rule(2, parent);
    rule->setColors({color});
    return rule;
}

void Rule::setColors(std::vector<kit::Color> stops)
{
    stops_ = std::move(stops);
    update();
}

void Rule::paintEvent(QPaintEvent*)
{
    if (stops_.empty())
        return;
    QPainter painter(this);
    const QRectF area(0, 0, width(), std::min<double>(height_, height()));
    // A single colour is filled directly, since spacing the stops evenly divides by size() - 1,
    // which would be zero here.
    if (stops_.size() == 1) {
        painter.fillRect(area, stops_.front().resolved());
        return;
    }
    QLinearGradient gradient(0, 0, width(), 0);
    for (std::size_t index = 0; index < stops_.size(); ++index)
        gradient.setColorAt(static_cast<double>(index) / static_cast<double>(stops_.size() - 1), stops_[index].resolved());
    painter.fillRect(area, gradient);
}

RoundedFill::RoundedFill(double radius, kit::Color fill, std::optional<kit::Color> stroke, QWidget* parent)
    : QWidget(parent)
    , radius_(radius)
    , fill_(std::move(fill))
    , stroke_(std::move(stroke))
{
}

void RoundedFill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the stroke's width of 0.5, so the outline stays within the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.fillPath(roundedRect(frame, radius_), fill_.resolved());
    if (stroke_) {
        painter.setPen(QPen(stroke_->resolved(), 0.5));
        painter.drawPath(roundedRect(frame, radius_));
    }
}

namespace {
// The constructor's margins and the shape in paintEvent() are both derived from these two values.
// They come to 4 at the sides, 2 above and 6 below, exactly as far as the largest ring reaches
// once it is shifted down by 2. Contents and shape part company if only one place changes.
constexpr int cardShadowSpread = 4;
constexpr int cardShadowOffset = 2;
} // namespace

Card::Card(QWidget* parent)
    : QWidget(parent)
{
    auto* content = new QVBoxLayout(this);
    // Room for the shadow around the card's shape.
    content->setContentsMargins(cardShadowSpread, cardShadowSpread - cardShadowOffset, cardShadowSpread,
                                cardShadowSpread + cardShadowOffset);
    content->setSpacing(0);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(cardShadowSpread, cardShadowSpread - cardShadowOffset,
                                                 -cardShadowSpread, -(cardShadowSpread + cardShadowOffset));
    const bool dark = kit::currentColorScheme() == kit::ColorScheme::dark;

    // The shadow of the shape only: black at 8 % (40 % dark), radius 4, 2 down.
    const double shadowOpacity = dark ? 0.40 : 0.08;
    // Four rings from the widest to the narrowest imitate a blur. Their weights are 0.1, 0.2, 0.3
    // and 0.4, which add up to 1, so the layers pile up to about shadowOpacity next to the shape
    // and thin out outwards. The corner radius grows with each ring to keep the outlines parallel.
    for (int ring = cardShadowSpread; ring >= 1; --ring) {
        const double weight = (cardShadowSpread - ring + 1.0) / (cardShadowSpread * (cardShadowSpread + 1) / 2.0);
        painter.fillPath(roundedRect(shape.translated(0, cardShadowOffset).adjusted(-ring, -ring, ring, ring), 10 + ring),
                         rgb(0, 0, 0, shadowOpacity * weight));
    }
    // Painted after the rings with an opaque colour, so the shadow remains visible only outside
    // the shape.
    painter.fillPath(roundedRect(shape, 10), dark ? white(0.16) : QColor(Qt::white));
    painter.setPen(QPen(dark ? white(0.25) : white(0.87), 0.5));
    painter.drawPath(roundedRect(shape, 10));
}

QWidget* makeIconTile(const QString& symbol, const kit::Color& tint, QWidget* parent)
{
    // Built as a light and dark pair rather than with tintFill(), because the tile stores its
    // colour and has to follow a change of scheme.
    const kit::Color tile(withOpacity(tint.light(), 0.12), withOpacity(tint.dark(), 0.20));
    auto* fill = new RoundedFill(8, tile, std::nullopt, parent);
    fill->setObjectName(QStringLiteral("iconTile"));
    fill->setFixedSize(40, 40);
    auto* centre = new QVBoxLayout(fill);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(makeSymbol(symbol, 18, tint, fill), 0, Qt::AlignCenter);
    return fill;
}

// The asset's box is a quarter larger than the font size, rounded up: 18 gives 22.5 and so 23. The
// symbol's name also becomes the widget's object name.
QWidget* makeSymbol(const QString& name, double size, std::optional<kit::Color> color, QWidget* parent, Weight weight)
{
    auto* symbol = new kit::QuarnAsset(kit::QuarnAssetType::systemName(name, kit::ImageScale::medium, systemFont(size, weight)),
                                       true, std::nullopt, std::ceil(size * 1.25), std::move(color), kit::ContentMode::fit,
                                       parent);
    symbol->setObjectName(name);
    return symbol;
}

QWidget* makeDot(double diameter, const kit::Color& color, QWidget* parent)
{
    // A corner radius of half the diameter turns the square into a circle.
    auto* dot = new RoundedFill(diameter / 2, color, std::nullopt, parent);
    dot->setFixedSize(static_cast<int>(std::lround(diameter)), static_cast<int>(std::lround(diameter)));
    return dot;
}

} // namespace quarn::updater::views
