/*
 * Paints a white haze that fades out towards the bottom over a view. The gradients are built in
 * coordinates relative to the painted shape, and the overlay picks one by colour scheme at each
 * paint, so no gradient is stored. primaryLinearGradient ties the parts together: the overlay is a
 * child of the view, and a sizer object owned by the overlay copies the view's size to it.
 */
#include "designkit/Theme/Gradients.h"

#include "designkit/Theme/ColorScheme.h"

#include <QEvent>
#include <QPainter>

namespace quarn::kit {

namespace {

QLinearGradient relativeGradient(QPointF start, QPointF end, QGradientStops stops)
{
    QLinearGradient gradient(start, end);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setStops(stops);
    return gradient;
}

// Both ends are white and only the alpha differs: whiteFade(0.25) is at about 12.5 % opacity
// halfway down.
QLinearGradient whiteFade(double topOpacity)
{
    QColor top(Qt::white);
    top.setAlphaF(static_cast<float>(topOpacity));
    QColor bottom(Qt::white);
    bottom.setAlphaF(0);
    return relativeGradient({0.5, 0}, {0.5, 1}, {{0, top}, {1, bottom}});
}

// Keeps an overlay at the size of the view it covers.
class OverlaySizer : public QObject {
public:
    // Parented to the overlay, so the filter goes away with it. The size is set at once because a
    // view that already has its final size may send no further resize event.
    OverlaySizer(QWidget* view, QWidget* overlay)
        : QObject(overlay)
        , overlay_(overlay)
    {
        view->installEventFilter(this);
        overlay_->setGeometry(view->rect());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            overlay_->setGeometry(static_cast<QWidget*>(watched)->rect());
        // False passes the event on, so the view still handles its own resize.
        return false;
    }

private:
    QWidget* overlay_;
};

} // namespace

namespace LinearGradient {

QLinearGradient clear()
{
    // A gradient without stops would be drawn black to white, so "no colour"
    // is spelt out as transparent at both ends.
    return relativeGradient({0.5, 1}, {0.5, 1}, {{0, Qt::transparent}, {1, Qt::transparent}});
}

QLinearGradient primaryBackground() { return whiteFade(0.25); }
QLinearGradient secondaryBackground() { return whiteFade(0.10); }

} // namespace LinearGradient

PrimaryLinearGradient::PrimaryLinearGradient(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

QLinearGradient PrimaryLinearGradient::fill(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? LinearGradient::clear() : LinearGradient::primaryBackground();
}

void PrimaryLinearGradient::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill(currentColorScheme()));
}

PrimaryLinearGradient* primaryLinearGradient(QWidget* view)
{
    auto* overlay = new PrimaryLinearGradient(view);
    new OverlaySizer(view, overlay);
    // Raises the overlay above the children the view has now; a child added later is stacked above
    // it.
    overlay->raise();
    // A child added to a view that is already visible stays hidden until it is shown.
    overlay->show();
    return overlay;
}

} // namespace quarn::kit
