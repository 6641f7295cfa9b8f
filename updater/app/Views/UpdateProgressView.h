#pragma once

#include "updater/app/Views/ViewStyle.h"
#include "updater/core/Orchestrator/UpdateStepModel.h"

#include <QTimer>
#include <QWidget>
#include <vector>

class QImage;
class QLabel;
class QPushButton;
class QHBoxLayout;

namespace quarn::updater {
class UpdateOrchestrator;
}

namespace quarn::updater::views {

class LogConsoleView;
class ScreenHeader;

// "50%" for 0.505: the progress times 100 with its fraction dropped.
QString percentageText(double overallProgress);

// The step the track has reached: the first running one, else the number of
// successful steps (skipped and failed ones count neither way).
int currentStepIndex(const std::vector<StepStatus>& steps);

// A step's circle: its number while pending, a spinner while running, a check
// mark, a cross or a minus after it.
class StepMarker : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 20;

    StepMarker(int number, QWidget* parent = nullptr);
    void setState(StepState state);
    StepState state() const { return state_; }
    int number() const { return number_; }
    // The circle's fill for the current state.
    QColor fillColor() const;
    // The symbol on the circle, empty while pending or running.
    QString symbolName() const;

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The white symbol `name` on a transparent square of the marker's size.
    static const QImage& symbolGlyph(const QString& name, double pixelRatio);

    int number_;
    StepState state_ = StepState::pending;
    QTimer spin_;
    int spinAngle_ = 0;
};

// The line between two step columns, green once the track has passed it.
class StepConnector : public QWidget {
    Q_OBJECT
public:
    explicit StepConnector(QWidget* parent = nullptr);
    void setReached(bool reached);
    bool reached() const { return reached_; }
    QColor lineColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool reached_ = false;
};

// One column per step (marker above label) with connectors between them,
// spanning the full width. The columns share one width: 48 points, or the
// widest label's when that is wider, so that every label shows whole on one line.
class StepTrack : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 48;

    explicit StepTrack(QWidget* parent = nullptr);
    void setSteps(const std::vector<StepStatus>& steps);
    int columnWidth() const { return columnWidth_; }

    const std::vector<StepMarker*>& markers() const { return markers_; }
    const std::vector<QLabel*>& labels() const { return labels_; }
    const std::vector<StepConnector*>& connectors() const { return connectors_; }

private:
    void rebuild(const std::vector<StepStatus>& steps);

    QHBoxLayout* row_;
    int columnWidth_ = minimumColumnWidth;
    std::vector<UpdateStep> shown_;
    std::vector<StepMarker*> markers_;
    std::vector<QLabel*> labels_;
    std::vector<StepConnector*> connectors_;
};

// A thin bar filled in gold to `value` (0 to 1).
class LinearProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgressBar(QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0;
};

// Why Cancel is disabled once the write has begun.
inline const QString cancelDuringWriteToolTip = QStringLiteral(
    "The drive is being written. The update cannot be cancelled now: it finishes by putting the configurations back "
    "on the drive.");

// The screen of a running update: the step being run, the overall progress,
// the step track, the log and Cancel. It only reads the orchestrator and
// asks it to cancel; from the write on, Cancel is disabled.
class UpdateProgressView : public ScreenBackground {
    Q_OBJECT
public:
    explicit UpdateProgressView(UpdateOrchestrator& orchestrator, QWidget* parent = nullptr);

    QLabel& descriptionLabel() const { return *description_; }
    QLabel& percentageLabel() const { return *percentage_; }
    LinearProgressBar& progressBar() const { return *bar_; }
    StepTrack& stepTrack() const { return *track_; }
    LogConsoleView& logConsole() const { return *console_; }
    QPushButton& cancelButton() const { return *cancel_; }

private:
    void refresh();

    UpdateOrchestrator& orchestrator_;
    QLabel* description_;
    QLabel* percentage_;
    LinearProgressBar* bar_;
    StepTrack* track_;
    LogConsoleView* console_;
    QPushButton* cancel_;
};

} // namespace quarn::updater::views
