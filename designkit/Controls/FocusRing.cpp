#include "designkit/Controls/FocusRing.h"

#include "designkit/Theme/Colors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace quarn::kit {

namespace {

constexpr double separatorWidth = 1;
// Above the 3:1 asked of a focus indicator, so that the ring keeps it where
// its curves are smoothed into the lines beside it.
constexpr double ringContrast = 4.5;

// The highlight made darker (on a light window) or lighter (on a dark one),
// keeping its hue, until it stands out from the window colour.
QColor ringColor(QColor highlight, const QColor& window)
{
    const bool darken = contrastRatio(window, Qt::black) > contrastRatio(window, Qt::white);
    for (int step = 0; step < 32 && contrastRatio(highlight, window) < ringContrast; ++step)
        highlight = darken ? highlight.darker(110) : highlight.lighter(110);
    return highlight;
}

} // namespace

FocusRing* FocusRing::attach(QWidget* control, double cornerRadius)
{
    return new FocusRing(control, cornerRadius);
}

FocusRing::FocusRing(QWidget* control, double cornerRadius)
    : QWidget(control)
    , control_(control)
    , cornerRadius_(cornerRadius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    hide();
    control->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != control_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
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
        showIfFromKeyboard();
        break;
    case QEvent::FocusOut:
        hide();
        break;
    case QEvent::Resize:
        setGeometry(control_->rect());
        break;
    case QEvent::ChildAdded:
        // A part added later must not cover the ring.
        if (isVisible())
            raise();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::showIfFromKeyboard()
{
    if (!fromKeyboard_)
        return;
    raise();
    show();
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The platform's colours, not the control's: some controls take the
    // highlight role for their own accent.
    const QPalette platform = QApplication::palette();
    auto outline = [this](double inset) {
        const QRectF edge = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        const double radius = std::max(0.0, std::min(cornerRadius_ - inset, edge.height() / 2));
        QPainterPath path;
        path.addRoundedRect(edge, radius, radius);
        return path;
    };
    painter.setBrush(Qt::NoBrush);
    // A line of the window colour on either side keeps the ring clear of
    // whatever the control and its surroundings are filled with.
    const QColor window = platform.color(QPalette::Active, QPalette::Window);
    painter.setPen(QPen(window, separatorWidth));
    painter.drawPath(outline(separatorWidth / 2));
    painter.drawPath(outline(separatorWidth + ringWidth + separatorWidth / 2));
    painter.setPen(QPen(ringColor(platform.color(QPalette::Active, QPalette::Highlight), window), ringWidth));
    painter.drawPath(outline(separatorWidth + ringWidth / 2));
}

} // namespace quarn::kit
