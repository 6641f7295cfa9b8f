/*
 * Paints progress in three forms: a moving shimmer band, a thin bar that is either filled to a
 * fraction or covered by that shimmer, and a row of numbered steps over a line with dots. The thin
 * bar creates and deletes its shimmer as the fraction goes and comes, and the shimmer runs its
 * animation while shown. In the step bar the labels are set up once in the constructor, while the
 * line asks the bar for its fill and reached steps at each paint.
 */
#include "designkit/Feedback/ProgressViews.h"

#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/PlainText.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace quarn::kit {

namespace {

constexpr double barCornerRadius = 5;
constexpr int sweepMilliseconds = 1000;
constexpr int stepsSpacing = 12;
constexpr int stepsPadding = 20;
constexpr int lineRowHeight = 20;
// Measured from the top of the row and equal to half of dotSize, so the dots span 0 to 12 of the
// row's 20 and are not cut off at the top.
constexpr double lineCentre = 6;
constexpr double lineThickness = 2;
constexpr double dotSize = 12;
constexpr double dotBorder = 2;

// A step's label, centred in its share of the row. A name too long for the
// share ends in an ellipsis, so that the label's start and number always show;
// the whole label is then its tool tip.
class StepLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Draws the shortened text itself and leaves text() whole, so the label can show more again
    // when it grows.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown(area.width()),
                              foregroundRole());
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const int width = contentsRect().width();
        // Worked out again at each resize: a label that fits has its tool tip cleared. Painting
        // and this test share shown(), so they agree on whether the text is cut.
        setToolTip(shown(width) == text() ? QString() : plainToolTip(text()));
    }

private:
    QString shown(int width) const
    {
        return fontMetrics().elidedText(boundedLine(text(), fontMetrics(), width), Qt::ElideRight, width);
    }
};

QPainterPath roundedBar(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, barCornerRadius, barCornerRadius);
    return path;
}

// The line row under the labels: track, fill and one dot per step.
class StepLine : public QWidget {
public:
    // Keeps a reference to the bar besides the parent link, because the bar's constructor later
    // moves this widget to an inner plate. The bar is still under construction here, so it is
    // stored and not read.
    explicit StepLine(QuarnProgressBar* bar)
        : QWidget(bar)
        , bar_(*bar)
    {
        setFixedHeight(lineRowHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double width = this->width();
        // A bar of the given length with fully rounded ends, since the radius is half the
        // thickness. It covers 5 to 7 of the row's height.
        const auto capsule = [&](double length, const Color& color) {
            QPainterPath path;
            path.addRoundedRect(QRectF(0, lineCentre - lineThickness / 2, length, lineThickness), lineThickness / 2,
                                lineThickness / 2);
            painter.fillPath(path, color.resolved());
        };
        // The order of painting matters: the grey track lies lowest, the fill covers it and the
        // dots go on top of both.
        capsule(width, Color::appGray());
        capsule(bar_.fillWidth(width), Color::appPrimary());

        const auto count = bar_.steps().size();
        for (int step = 0; step < count; ++step) {
            const double share = width / static_cast<double>(count);
            // Each dot sits in the middle of its step's share: with 3 steps on a width of 300 the
            // centres are 50, 150 and 250.
            const QPointF centre((step + 0.5) * share, lineCentre);
            const bool reached = bar_.isReached(step);
            const QRectF dot(centre.x() - dotSize / 2, centre.y() - dotSize / 2, dotSize, dotSize);
            painter.setPen(Qt::NoPen);
            painter.setBrush(reached ? Color::appPrimary().resolved() : Color::appSecondary().resolved());
            painter.drawEllipse(dot);
            // The border lies inside the circle's edge.
            painter.setPen(QPen(reached ? Color::appPrimary().resolved() : Color::appGray().resolved(), dotBorder));
            painter.setBrush(Qt::NoBrush);
            // A pen paints half its width on either side of the path. Drawn on a circle 10 wide,
            // the border of 2 reaches exactly to the dot's 12.
            painter.drawEllipse(dot.adjusted(dotBorder / 2, dotBorder / 2, -dotBorder / 2, -dotBorder / 2));
        }
    }

private:
    const QuarnProgressBar& bar_;
};

} // namespace

ShimmerView::ShimmerView(QWidget* parent)
    : QWidget(parent)
    , sweep_(new QVariantAnimation(this))
{
    sweep_->setStartValue(initialOffset);
    sweep_->setEndValue(finalOffset);
    sweep_->setDuration(sweepMilliseconds);
    sweep_->setEasingCurve(QEasingCurve::Linear);
    // A count of -1 repeats the sweep until stop() is called, which happens when the view is
    // hidden.
    sweep_->setLoopCount(-1);
    connect(sweep_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        offset_ = value.toDouble();
        update();
    });
    // The band lies over another widget, and mouse events pass through to what is below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShimmerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Tied to being shown, so a hidden shimmer causes no timer ticks or repaints; a new show
    // starts the sweep from the left again.
    sweep_->start();
}

void ShimmerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    sweep_->stop();
}

void ShimmerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The band is as wide as the view and brightest in its middle: at width 400 and offset -200
    // the peak is at x = 0. Beyond its ends a linear gradient keeps its end colour, so the rest of
    // the view stays faintly white.
    QLinearGradient band(offset_, 0, offset_ + width(), 0);
    QColor faint(Qt::white);
    faint.setAlphaF(0.3f);
    QColor bright(Qt::white);
    bright.setAlphaF(0.7f);
    band.setColorAt(0, faint);
    band.setColorAt(0.5, bright);
    band.setColorAt(1, faint);
    painter.fillRect(rect(), band);
}

DualModeProgressView::DualModeProgressView(std::optional<double> percentage, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Goes through the setter so that a bar built without a fraction gets its shimmer at once.
    setPercentage(percentage);
}

void DualModeProgressView::setPercentage(std::optional<double> percentage)
{
    // The shimmer pointer records which form is showing. Setting the same form again leaves a
    // running sweep alone, and only a change of form creates or deletes the child.
    const bool wasIndeterminate = shimmer_ != nullptr;
    percentage_ = percentage;
    if (!percentage_ && !wasIndeterminate) {
        // A new band each time the indeterminate form comes back.
        shimmer_ = new ShimmerView(this);
        // No layout manages the child, so it is sized here and again in resizeEvent. It also needs
        // show(), as a child added to a visible parent starts hidden.
        shimmer_->setGeometry(rect());
        shimmer_->show();
    } else if (percentage_ && wasIndeterminate) {
        delete shimmer_;
        shimmer_ = nullptr;
    }
    update();
}

void DualModeProgressView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (shimmer_)
        shimmer_->setGeometry(rect());
}

void DualModeProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath bar = roundedBar(rect());
    // Clipping to the rounded shape lets the plain rectangle of the fill follow the bar's corners,
    // while its moving edge stays straight.
    painter.setClipPath(bar);
    if (!percentage_) {
        painter.fillPath(bar, SystemColor::blue().resolved());
        return;
    }
    painter.fillPath(bar, SystemColor::gray().resolved().lighter(150));
    // At width 200 a fraction of 0.25 fills 50, and 1.4 fills all 200 while percentage() still
    // returns 1.4.
    const double fraction = std::clamp(*percentage_, 0.0, 1.0); // drawn within the bar, stored as given
    painter.fillRect(QRectF(0, 0, width() * fraction, height()), SystemColor::blue().resolved());
}

QuarnProgressBar::QuarnProgressBar(QStringList steps, int currentStepIndex, QWidget* parent)
    : QWidget(parent)
    , steps_(std::move(steps))
    , current_(currentStepIndex)
    , line_(new StepLine(this))
{
    // The padded steps on the kit background keep their own height; more
    // height given to the bar stays outside them, above and below.
    auto* plate = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // This stretch and the one after the plate share any extra height equally, which keeps the
    // plate in the middle.
    outer->addStretch();
    outer->addWidget(plate);
    outer->addStretch();
    plate->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(plate);
    column->setContentsMargins(stepsPadding, stepsPadding, stepsPadding, stepsPadding);
    column->setSpacing(stepsSpacing);
    auto* labelRow = new QHBoxLayout;
    // The number is put in before the name, so a "%1" inside a step's name is not taken for a
    // place to fill.
    for (int step = 0; step < steps_.size(); ++step) {
        // The numbered label is the kit's text: it goes through the translations.
        // The label lays out, and its tool tip shows, only what a line could show of a step's name.
        auto* label = new StepLabel(QCoreApplication::translate("QuarnProgressBar", "%1. %2")
                                     .arg(step + 1)
                                     .arg(boundedText(steps_[step], lineTextBound)),
                                 plate);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        // Equal shares whatever the names' lengths.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // An index outside the list, such as -1, leaves no label bold.
        label->setFont(Font::custom(step == current_ ? QStringLiteral("Poppins-Bold") : QStringLiteral("Poppins-Regular"),
                                    14));
        applyTint(label, isReached(step) ? Color::textPrimary() : Color::appGray());
        labelRow->addWidget(label, 1);
        labels_.append(label);
    }
    column->addLayout(labelRow);
    // The line was made with the bar as its parent; it moves to the plate, whose layout places it
    // under the labels.
    line_->setParent(plate);
    column->addWidget(line_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); // the steps share the width it is given
    appBackground(plate);
}

// The fill ends at the current step's dot: with 3 steps on a width of 300, index 1 gives 1.5 * 300
// / 3 = 150. Index 2 is the last and fills all 300, and index -1 would give -50 and is clamped to
// 0.
double QuarnProgressBar::fillWidth(double width) const
{
    const auto count = steps_.size();
    // Handled apart to avoid dividing by zero. With no steps, -1 equals the last index, count - 1,
    // and so counts as finished.
    if (count == 0)
        return current_ == -1 ? width : 0;
    if (current_ >= count - 1)
        return width;
    const double fill = (current_ + 0.5) * width / static_cast<double>(count);
    return std::clamp(fill, 0.0, width);
}

} // namespace quarn::kit
