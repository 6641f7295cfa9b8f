#include "designkit/Controls/FocusRing.h"

#include "designkit/Theme/Colors.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <utility>
#include <vector>

namespace quarn::kit {

namespace {

// The widest corner for which the ring's inner edge, `gap` away from the
// control, still passes outside the control's corner: the corner lies
// (radius - gap) * sqrt(2) from the curve's centre, which must stay within
// the radius (up to gap * 3.41; 3 keeps it clear of the smoothing too).
constexpr double widestInnerRadius = 3.0 * FocusRing::gap;

// The ring itself: a band around the rectangle `control` leaves in the middle.
class FocusRingOverlay : public QWidget {
public:
    FocusRingOverlay(double cornerRadius, QWidget* host)
        : QWidget(host)
        , cornerRadius_(cornerRadius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void setColor(const QColor& color) { color_ = color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        constexpr int reach = FocusRing::reach;
        const QRectF control = QRectF(rect()).adjusted(reach, reach, -reach, -reach);
        const QRectF inner = control.adjusted(-FocusRing::gap, -FocusRing::gap, FocusRing::gap, FocusRing::gap);
        const double innerRadius = std::min({cornerRadius_ + FocusRing::gap, widestInnerRadius,
                                             inner.height() / 2, inner.width() / 2});
        const double outerRadius = innerRadius + FocusRing::ringWidth;
        QPainterPath band;
        band.setFillRule(Qt::OddEvenFill);
        band.addRoundedRect(QRectF(rect()), outerRadius, outerRadius);
        band.addRoundedRect(inner, innerRadius, innerRadius);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(band, color_);
    }

private:
    double cornerRadius_;
    QColor color_;
};

// The ring, `reach` beyond each edge of `control`, in its coordinates.
QRect ringArea(const QWidget* control)
{
    constexpr int reach = FocusRing::reach;
    return control->rect().adjusted(-reach, -reach, reach, reach);
}

bool isScrollAreaViewport(const QWidget* widget)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// The ancestor of `control` the ring is drawn on: the nearest that holds the
// whole ring, else the outermost before a window's edge or a scroll area's
// viewport, which would cut it off anyway.
QWidget* ringHost(QWidget* control)
{
    QWidget* host = control->parentWidget();
    while (host && !host->isWindow()) {
        const QRect ring = ringArea(control).translated(control->mapTo(host, QPoint()));
        QWidget* next = host->parentWidget();
        if (host->rect().contains(ring) || !next || isScrollAreaViewport(next))
            break;
        host = next;
    }
    return host;
}

// What lies where the ring will be drawn, the part of `image` outside
// `control`: its median colour by luminance first, then the darkest and the
// lightest once an eighth at either end is set aside (a neighbour's text or
// edge that the ring passes).
std::vector<QColor> backdropColors(const QImage& image, const QRect& control)
{
    std::vector<std::pair<double, QRgb>> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!control.contains(x, y)) {
                const QRgb pixel = image.pixel(x, y) | 0xff000000u;
                pixels.emplace_back(relativeLuminance(QColor::fromRgb(pixel)), pixel);
            }
    if (pixels.empty())
        return {};
    std::sort(pixels.begin(), pixels.end());
    const std::size_t last = pixels.size() - 1;
    return {QColor::fromRgb(pixels[last / 2].second), QColor::fromRgb(pixels[last / 8].second),
            QColor::fromRgb(pixels[last - last / 8].second)};
}

double weakestContrast(const QColor& ring, const std::vector<QColor>& backdrop)
{
    double weakest = 21;
    for (const QColor& color : backdrop)
        weakest = std::min(weakest, contrastRatio(ring, color));
    return weakest;
}

// The highlight made darker or lighter, keeping its hue, until it stands out
// from every colour of `backdrop`; darker first on a light backdrop. Where no
// shade does, the one that stands out most.
QColor ringColor(const QColor& highlight, const std::vector<QColor>& backdrop)
{
    if (backdrop.empty())
        return highlight;
    const QColor& main = backdrop.front();
    const bool darkerFirst = contrastRatio(main, Qt::black) > contrastRatio(main, Qt::white);
    QColor best = highlight;
    for (const bool darker : {darkerFirst, !darkerFirst}) {
        QColor shade = highlight;
        for (int step = 0; step < 32; ++step) {
            if (weakestContrast(shade, backdrop) >= FocusRing::ringContrast)
                return shade;
            if (weakestContrast(shade, backdrop) > weakestContrast(best, backdrop))
                best = shade;
            shade = darker ? shade.darker(110) : shade.lighter(110);
        }
    }
    return best;
}

} // namespace

FocusRing* FocusRing::attach(QWidget* control, double cornerRadius)
{
    return new FocusRing(control, cornerRadius);
}

FocusRing::FocusRing(QWidget* control, double cornerRadius)
    : QObject(control)
    , control_(control)
    , cornerRadius_(cornerRadius)
{
    control->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    delete overlay_;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched != control_)
            break;
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            fromKeyboard_ = true;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            break; // the focus comes back as it left
        default:
            fromKeyboard_ = false;
            break;
        }
        if (fromKeyboard_)
            show();
        break;
    case QEvent::FocusOut:
        if (watched == control_)
            hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        place();
        break;
    case QEvent::ParentChange: {
        // The control, or an ancestor the ring watches, went to another
        // parent: the ring lets go of the former ancestors and goes on the
        // new ones, now if it shows, else when it next does.
        const bool showing = overlay_ && overlay_->isVisible();
        stopWatchingAncestors();
        delete overlay_;
        if (showing)
            show();
        break;
    }
    case QEvent::ChildAdded:
        // A widget added later must not cover the ring.
        if (overlay_ && overlay_->isVisible() && watched == overlay_->parentWidget())
            overlay_->raise();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::show()
{
    QWidget* host = ringHost(control_);
    if (!host)
        return;
    if (!overlay_ || overlay_->parentWidget() != host) {
        delete overlay_;
        overlay_ = new FocusRingOverlay(cornerRadius_, host);
    }
    watchAncestorsBelow(host);
    overlay_->hide();
    place();
    // What lies where the ring goes, with the ring not yet there, as the
    // window draws it: a host that paints no background of its own shows its
    // ancestors' through. Only the part within the host shows the ring.
    QWidget* window = host->window();
    const QRect hostArea(host->mapTo(window, QPoint()), host->size());
    const QRect shown = QRect(host->mapTo(window, overlay_->pos()), overlay_->size()).intersected(hostArea);
    const QImage backdrop = window->grab(shown).toImage();
    const double scale = backdrop.devicePixelRatio();
    const QRect control((control_->mapTo(window, QPoint()) - shown.topLeft()) * scale, control_->size() * scale);
    // The platform's highlight, not the control's: some controls take the
    // highlight role for their own accent.
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    static_cast<FocusRingOverlay*>(overlay_.data())->setColor(ringColor(highlight, backdropColors(backdrop, control)));
    overlay_->raise();
    overlay_->show();
}

void FocusRing::hide()
{
    if (overlay_)
        overlay_->hide();
}

void FocusRing::place()
{
    if (!overlay_)
        return;
    QWidget* host = overlay_->parentWidget();
    overlay_->setGeometry(ringArea(control_).translated(control_->mapTo(host, QPoint())));
}

void FocusRing::stopWatchingAncestors()
{
    for (const QPointer<QWidget>& ancestor : ancestors_)
        if (ancestor)
            ancestor->removeEventFilter(this);
    ancestors_.clear();
}

void FocusRing::watchAncestorsBelow(QWidget* host)
{
    stopWatchingAncestors();
    for (QWidget* ancestor = control_->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        ancestors_.emplace_back(ancestor);
        if (ancestor == host)
            break;
    }
}

} // namespace quarn::kit
