#pragma once

#include <QAbstractButton>
#include <QStringList>

class QLabel;
class QVariantAnimation;

namespace quarn::kit {

// One segment of a QuarnSegmentedControl: its title, medium weight while
// selected, wrapping within the segment's share of the width.
class Segment : public QAbstractButton {
    Q_OBJECT
public:
    Segment(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
};

// The drawing and clicks of QuarnSegmentedControl, without its option type:
// segments side by side in a gray capsule track, the selected one covered by
// a filled capsule that glides to a clicked segment.
class SegmentedTrack : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedTrack(const QStringList& titles, QWidget* parent = nullptr);

    const QList<Segment*>& segments() const { return segments_; }
    // Shows `index` selected; the capsule glides there when `animated`, else jumps.
    void select(qsizetype index, bool animated);
    // Where the selection capsule is drawn now.
    QRectF capsuleRect() const;
    QVariantAnimation* glide() const { return glide_; }

signals:
    void picked(qsizetype index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Segment*> segments_;
    qsizetype selected_ = -1;
    QVariantAnimation* glide_;
};

} // namespace quarn::kit
