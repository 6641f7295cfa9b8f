/*
 * Lays out a row of equal-width segments and paints a capsule behind the selected one. A click
 * only emits picked(); the selection moves when select() is called. select() gives the animation a
 * start and an end rectangle, each new value asks for a repaint, and paintEvent() gets the
 * rectangle of the moment from capsuleRect(). The segments paint nothing themselves, so the
 * capsule drawn by their parent shows behind the titles.
 */
#include "designkit/Controls/SegmentedTrack.h"

#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/Shapes.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace quarn::kit {

namespace {

constexpr int segmentPadding = 8;
constexpr int trackPadding = 4;
constexpr double trackOpacity = 0.3;
// A spring of 0.2 s response and 0.7 damping: settles in about 0.3 s with a
// slight overshoot.
constexpr int glideMilliseconds = 300;
// At 0.8 the curve peaks at about 1.023, so a glide of 200 pixels runs some 5 pixels past its end
// before it comes back.
constexpr double glideOvershoot = 0.8;

} // namespace

Segment::Segment(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , title_(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(segmentPadding, segmentPadding, segmentPadding, segmentPadding);
    layout->addWidget(title_);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    // The label covers the button's middle; mouse events pass through it to the button.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setLabelText(title_, title, Font::regular(QuarnFontSize::b2), Color::textPrimary());
    // Never painted, since paintEvent() is empty, but Qt's accessibility takes a button's name
    // from its text.
    setText(title);
    // Every segment takes an equal share of the width, whatever its title.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    FocusRing::attach(this, FocusRing::capsule);
}

void Segment::setSelected(bool selected)
{
    title_->setFont(selected ? Font::medium(QuarnFontSize::b2) : Font::regular(QuarnFontSize::b2));
}

void Segment::paintEvent(QPaintEvent*)
{
    // Plain: the title is the whole look; the track draws the selection.
}

SegmentedTrack::SegmentedTrack(const QStringList& titles, QWidget* parent)
    : QWidget(parent)
    , glide_(new QVariantAnimation(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(trackPadding, trackPadding, trackPadding, trackPadding);
    for (qsizetype index = 0; index < titles.size(); ++index) {
        auto* segment = new Segment(titles[index], this);
        row->addWidget(segment, 1);
        segments_.append(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, index] { emit picked(index); });
    }
    glide_->setDuration(glideMilliseconds);
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(glideOvershoot);
    glide_->setEasingCurve(spring);
    // The value sent along is dropped: capsuleRect() reads it from the animation when the repaint
    // comes.
    connect(glide_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentedTrack::select(qsizetype index, bool animated)
{
    // Taken before the selection changes and the glide stops, so a selection made in mid-glide
    // starts from where the capsule is drawn now.
    const QRectF from = capsuleRect();
    selected_ = index;
    for (qsizetype other = 0; other < segments_.size(); ++other)
        segments_[other]->setSelected(other == index);
    // While a glide runs, capsuleRect() answers its value; it must stop first for `to` to be the
    // new segment's own place.
    glide_->stop();
    const QRectF to = capsuleRect();
    // Coming from no selection (-1) or going to an index out of range, one rectangle is empty and
    // the capsule jumps.
    if (animated && !from.isEmpty() && !to.isEmpty()) {
        glide_->setStartValue(from);
        glide_->setEndValue(to);
        glide_->start();
    }
    update();
}

QRectF SegmentedTrack::capsuleRect() const
{
    if (glide_->state() == QAbstractAnimation::Running)
        return glide_->currentValue().toRectF();
    // At rest the capsule is wherever the selected segment is laid out.
    return selected_ >= 0 && selected_ < segments_.size() ? QRectF(segments_[selected_]->geometry()) : QRectF();
}

void SegmentedTrack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath track = capsulePath(QRectF(rect()));
    // Keeps the capsule within the track's rounded ends when a glide overshoots.
    painter.setClipPath(track);
    painter.fillPath(track, withOpacity(Color::appGray(), trackOpacity).resolved());
    if (const QRectF selection = capsuleRect(); !selection.isEmpty())
        painter.fillPath(capsulePath(selection), Color::onSurface().resolved());
}

} // namespace quarn::kit
