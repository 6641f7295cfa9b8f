#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace quarn::kit {

// A soft white band sweeping across its frame, once a second, for ever.
class ShimmerView : public QWidget {
    Q_OBJECT
public:
    static constexpr double initialOffset = -200;
    static constexpr double finalOffset = 400;

    explicit ShimmerView(QWidget* parent = nullptr);

    double offset() const { return offset_; }
    QVariantAnimation* sweep() const { return sweep_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double offset_ = initialOffset;
    QVariantAnimation* sweep_;
};

// A thin bar: determinate with a known fraction (0 to 1), a sweeping
// shimmer when there is none.
class DualModeProgressView : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 10;

    explicit DualModeProgressView(std::optional<double> percentage = std::nullopt, QWidget* parent = nullptr);

    void setPercentage(std::optional<double> percentage);
    std::optional<double> percentage() const { return percentage_; }
    // The indeterminate form's sweep; none while a fraction is shown.
    ShimmerView* shimmer() const { return shimmer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<double> percentage_;
    ShimmerView* shimmer_ = nullptr;
};

// Named steps in order: numbered labels above a line with one dot per step,
// the line filled up to the current step (to the end at the last one).
class QuarnProgressBar : public QWidget {
    Q_OBJECT
public:
    QuarnProgressBar(QStringList steps, int currentStepIndex, QWidget* parent = nullptr);

    const QStringList& steps() const { return steps_; }
    int currentStepIndex() const { return current_; }
    QList<QLabel*> labels() const { return labels_; }
    QWidget* line() const { return line_; }

    // How much of a line `width` wide the fill covers; never outside the line.
    double fillWidth(double width) const;
    bool isReached(int step) const { return step <= current_; }

private:
    QStringList steps_;
    int current_;
    QList<QLabel*> labels_;
    QWidget* line_;
};

} // namespace quarn::kit
