/*
 * Draws the screen of a running update and keeps it in step with the orchestrator. Control runs
 * one way: a change signal calls refresh(), which reads the description, progress, steps and log
 * afresh and hands them to the child widgets; only a click on Cancel goes back. The track rebuilds
 * its columns when the list of steps differs and otherwise just passes new states to the existing
 * markers, labels and connectors. Each small widget stores its state, asks for a repaint and
 * resolves its colours while painting.
 */
#include "updater/app/Views/UpdateProgressView.h"

#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/QuarnAsset.h"
#include "updater/app/Views/LogConsoleView.h"
#include "updater/app/Views/ScreenHeader.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace quarn::updater::views {

namespace {

// A one-line label that ends in "…" when its text is wider than the label
// (the track sizes its columns so that its own labels never are).
class SingleLineLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own painting, so only plain text in the palette's WindowText colour
    // appears, placed by the label's alignment. The text is bounded to the label's width before it
    // is elided.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), static_cast<int>(alignment()),
                         fontMetrics().elidedText(kit::boundedLine(text(), fontMetrics(), width()), Qt::ElideRight,
                                                  width()));
    }
};

} // namespace

QString percentageText(double overallProgress)
{
    // The cast cuts toward zero, so 0.999 gives "99%" and "100%" appears only once the product
    // reaches 100.
    return QString::number(static_cast<long long>(overallProgress * 100)) + QLatin1Char('%');
}

int currentStepIndex(const std::vector<StepStatus>& steps)
{
    const auto running = std::ranges::find(steps, StepState::running, &StepStatus::state);
    if (running != steps.end())
        return static_cast<int>(running - steps.begin());
    // With nothing running, two successes followed by pending steps give 2, the index of the first
    // pending one. When all steps succeeded the result equals steps.size(), one past the last
    // index, so check it before indexing with it.
    return static_cast<int>(std::ranges::count(steps, StepState::success, &StepStatus::state));
}

StepMarker::StepMarker(int number, QWidget* parent)
    : QWidget(parent)
    , number_(number)
{
    setObjectName(QStringLiteral("stepMarker%1").arg(number));
    setFixedSize(diameter, diameter);
    // A tick every 80 ms turns the arc by 30 degrees, so 12 ticks make a full turn in 960 ms.
    spin_.setInterval(80);
    connect(&spin_, &QTimer::timeout, this, [this] {
        spinAngle_ = (spinAngle_ + 30) % 360;
        update();
    });
}

void StepMarker::setState(StepState state)
{
    // The track sends every marker its state on each refresh. Without this return a running marker
    // would restart its timer each time, and refreshes less than 80 ms apart would keep the
    // spinner from ever advancing.
    if (state == state_)
        return;
    state_ = state;
    if (state_ == StepState::running)
        spin_.start();
    else
        spin_.stop();
    update();
}

QColor StepMarker::fillColor() const
{
    switch (state_) {
    case StepState::pending: return SystemColor::separator().resolved();
    case StepState::running: return brandGold();
    case StepState::success: return SystemColor::green().resolved();
    case StepState::failed: return SystemColor::red().resolved();
    case StepState::skipped: return foreground(TextStyle::secondary).resolved();
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new state lacks a case.
    return {};
}

QString StepMarker::symbolName() const
{
    switch (state_) {
    case StepState::success: return QStringLiteral("checkmark");
    case StepState::failed: return QStringLiteral("xmark");
    case StepState::skipped: return QStringLiteral("minus");
    case StepState::pending:
    case StepState::running: return {};
    }
    return {};
}

void StepMarker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(circle);

    switch (state_) {
    case StepState::pending:
        painter.setFont(systemFont(9, Weight::semibold));
        painter.setPen(foreground(TextStyle::secondary).resolved());
        painter.drawText(circle, Qt::AlignCenter, QString::number(number_));
        break;
    case StepState::running: {
        // The activity indicator at 45 % of its size, in white.
        const double radius = diameter * 0.45 / 2;
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, positive being counter-clockwise. The
        // negated start angle therefore turns the arc clockwise, and the 270 degree span leaves a
        // quarter open so that the turning shows. With a diameter of 20 the radius is 4.5, a box 9
        // points wide.
        painter.drawArc(QRectF(circle.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)),
                        -spinAngle_ * 16, 270 * 16);
        break;
    }
    case StepState::success:
    case StepState::failed:
    case StepState::skipped:
        painter.drawImage(QPointF(0, 0), symbolGlyph(symbolName(), devicePixelRatioF()));
        break;
    }
}

const QImage& StepMarker::symbolGlyph(const QString& name, double pixelRatio)
{
    // Drawn once per symbol and pixel ratio: the window repaints the markers
    // whenever it is uncovered, and parsing the drawing again would touch code
    // and data that a long disk write may have pushed out of memory, so that
    // the main thread waits for the disk.
    static std::map<std::pair<QString, double>, QImage> glyphs;
    const auto key = std::pair(name, pixelRatio);
    if (const auto drawn = glyphs.find(key); drawn != glyphs.end())
        return drawn->second;
    // The symbol, 9 points bold, in white, centred on the circle.
    const QRectF circle(0, 0, diameter, diameter);
    QSvgRenderer symbol(QStringLiteral(":/quarn/symbols/%1.svg").arg(name));
    // The image is sized in device pixels, 30 by 30 at a ratio of 1.5. Setting the ratio before
    // painting lets the code below keep working in points.
    QImage glyph((QSizeF(diameter, diameter) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    glyph.setDevicePixelRatio(pixelRatio);
    glyph.fill(Qt::transparent);
    QPainter glyphPainter(&glyph);
    glyphPainter.setRenderHint(QPainter::Antialiasing);
    const double side = 9;
    symbol.render(&glyphPainter, QRectF(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    // SourceIn keeps the coverage already drawn and replaces its colour, so the symbol turns white
    // whatever colour its SVG uses, with its smooth edges intact.
    glyphPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    glyphPainter.fillRect(circle, Qt::white);
    // The painter must let go of the image before the image is moved into the map.
    glyphPainter.end();
    return glyphs.emplace(key, std::move(glyph)).first->second;
}

StepConnector::StepConnector(QWidget* parent)
    : QWidget(parent)
{
    // The track centres this widget vertically in its row. As the line lies along the widget's top
    // edge, it ends up above the row's middle, towards the circles rather than the labels.
    setObjectName(QStringLiteral("stepConnector"));
    // 1.5 points of line with 16 points below it.
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StepConnector::setReached(bool reached)
{
    reached_ = reached;
    update();
}

QColor StepConnector::lineColor() const
{
    return (reached_ ? SystemColor::green() : SystemColor::separator()).resolved();
}

void StepConnector::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(QRectF(0, 0, width(), 1.5), lineColor());
}

StepTrack::StepTrack(QWidget* parent)
    : QWidget(parent)
    , row_(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("stepTrack"));
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
}

// Throws away all columns and connectors and builds new ones for `steps`. Pointers taken earlier
// from markers(), labels() or connectors() dangle afterwards.
void StepTrack::rebuild(const std::vector<StepStatus>& steps)
{
    while (QLayoutItem* item = row_->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted. Deleting a column also
        // deletes the marker and label that are its children.
        delete item->widget();
        delete item;
    }
    markers_.clear();
    labels_.clear();
    connectors_.clear();
    shown_.clear();
    const QFont labelFont = systemFont(7.5);
    const QFontMetricsF metrics(labelFont);
    QStringList texts;
    columnWidth_ = minimumColumnWidth;
    for (const StepStatus& status : steps) {
        const std::string_view text = shortLabel(status.step);
        texts << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // Rounded up because a label even a fraction too narrow would be elided: a text 51.2
        // points wide makes every column 52.
        columnWidth_ = std::max(columnWidth_, static_cast<int>(std::ceil(metrics.horizontalAdvance(texts.back()))));
    }
    for (std::size_t index = 0; index < steps.size(); ++index) {
        auto* column = new QWidget(this);
        column->setFixedWidth(columnWidth_);
        auto* stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(3);
        auto* marker = new StepMarker(static_cast<int>(index) + 1, column);
        auto* label = new SingleLineLabel(texts[static_cast<qsizetype>(index)], column);
        label->setTextFormat(Qt::PlainText);
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(columnWidth_);
        stack->addWidget(marker, 0, Qt::AlignHCenter);
        stack->addWidget(label, 0, Qt::AlignHCenter);
        row_->addWidget(column, 0, Qt::AlignVCenter);
        markers_.push_back(marker);
        labels_.push_back(label);
        shown_.push_back(steps[index].step);
        // No connector follows the last column, so n steps have n - 1 connectors. Their stretch of
        // 1 against the columns' 0 gives them all the spare width.
        if (index + 1 < steps.size()) {
            auto* connector = new StepConnector(this);
            row_->addWidget(connector, 1, Qt::AlignVCenter);
            connectors_.push_back(connector);
        }
    }
}

void StepTrack::setSteps(const std::vector<StepStatus>& steps)
{
    // Only the identity and order of the steps are compared, not their states, so a change of
    // state keeps the widgets and a running spinner's angle. After this check markers_ and labels_
    // have one entry per step, which the indexing below relies on.
    const bool sameSteps = std::ranges::equal(steps, shown_, {}, &StepStatus::step);
    if (!sameSteps)
        rebuild(steps);
    const int current = currentStepIndex(steps);
    for (std::size_t index = 0; index < steps.size(); ++index) {
        markers_[index]->setState(steps[index].state);
        setLabelColor(labels_[index], foreground(steps[index].state == StepState::pending ? TextStyle::tertiary
                                                                                           : TextStyle::secondary));
        // Connector i joins steps i and i + 1. With two successes and the third step running,
        // current is 2, so connectors 0 and 1 turn green and the later ones stay grey.
        if (index < connectors_.size())
            connectors_[index]->setReached(static_cast<int>(index) < current);
    }
}

LinearProgressBar::LinearProgressBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("progressBar"));
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearProgressBar::setValue(double value)
{
    // NaN is replaced first, because std::clamp compares and would let it through to the painting.
    // Values outside the range end at 0 or 1.
    value_ = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0);
    update();
}

void LinearProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect());
    const double radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, SystemColor::separator().resolved());
    if (value_ <= 0)
        return;
    QPainterPath fill;
    // The fill is never narrower than the bar is high, so its round ends keep their shape: in a
    // bar 400 points wide, 0.01 would give 4 points but 6 are drawn. Zero has already returned
    // above and draws no fill.
    fill.addRoundedRect(QRectF(track.topLeft(), QSizeF(std::max(track.height(), track.width() * value_), track.height())),
                        radius, radius);
    painter.fillPath(fill, brandGold());
}

// Builds the child widgets first, then the layouts, then the connections. The view keeps only a
// reference to the orchestrator and does not own it.
UpdateProgressView::UpdateProgressView(UpdateOrchestrator& orchestrator, QWidget* parent)
    : ScreenBackground(parent)
    , orchestrator_(orchestrator)
    , description_(makeLabel({}, systemFont(13, Weight::medium), TextStyle::primary, this))
    , percentage_(makeLabel({}, systemFont(13, Weight::bold), kit::Color(brandGold()), this))
    , bar_(new LinearProgressBar(this))
    , track_(new StepTrack(this))
    , console_(new LogConsoleView(this))
    , cancel_(makeButton(QStringLiteral("Cancel"), ControlSize::regular, ButtonStyle::automatic, this))
{
    setObjectName(QStringLiteral("UpdateProgressView"));
    description_->setObjectName(QStringLiteral("stepDescription"));
    percentage_->setObjectName(QStringLiteral("percentage"));
    setDestructive(cancel_);

    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(description_);
    progressRow->addStretch(1);
    progressRow->addWidget(percentage_);

    auto* progressBlock = new QVBoxLayout;
    progressBlock->setContentsMargins(20, 12, 20, 12);
    progressBlock->setSpacing(10);
    progressBlock->addLayout(progressRow);
    progressBlock->addWidget(bar_);
    progressBlock->addWidget(track_);

    auto* footer = new BarBackground(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 10, 20, 10);
    footerRow->addStretch(1);
    footerRow->addWidget(cancel_);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new ScreenHeader(36, this));
    stack->addLayout(progressBlock);
    stack->addWidget(makeDivider(this));
    // The console is the only entry with a stretch, so it takes the height left over when the
    // window grows.
    stack->addWidget(console_, 1);
    stack->addWidget(makeDivider(this));
    stack->addWidget(footer);

    connect(cancel_, &QPushButton::clicked, this, [this] { orchestrator_.cancelUpdate(); });
    connect(&orchestrator_, &UpdateOrchestrator::changed, this, &UpdateProgressView::refresh);
    // The console follows every line the store takes, not only those logged
    // while the orchestrator changes.
    connect(&orchestrator_.logStore(), &LogStore::changed, this,
            [this] { console_->setLogs(orchestrator_.logStore().logLines()); });
    // The signals report later changes only, so the first contents are fetched here, once every
    // child widget exists.
    refresh();
}

// Reads everything again rather than tracking what changed. It runs on every change signal, so
// what it calls has to be cheap when a value is the same as before.
void UpdateProgressView::refresh()
{
    // A step's description can carry a tool's words: the label lays out only what a line could show.
    description_->setText(kit::boundedText(orchestrator_.currentStepDescription(), kit::lineTextBound));
    percentage_->setText(percentageText(orchestrator_.overallProgress()));
    bar_->setValue(orchestrator_.overallProgress());
    track_->setSteps(orchestrator_.steps());
    console_->setLogs(orchestrator_.logStore().logLines());
    const bool writing = orchestrator_.writeHasBegun();
    cancel_->setEnabled(!writing);
    cancel_->setToolTip(writing ? cancelDuringWriteToolTip : QString());
}

} // namespace quarn::updater::views
