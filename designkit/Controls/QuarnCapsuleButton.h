#pragma once

#include "designkit/Theme/Colors.h"

#include <QAbstractButton>
#include <functional>

namespace quarn::kit {

// The kit's small text button: one line of text in a capsule of the given
// colour, as wide as the text with the standard padding, `height` high. Only
// the capsule takes the click; an absent action makes it do nothing.
class QuarnCapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    QuarnCapsuleButton(QString title, QFont font, Color forground, Color background, double height,
                       std::function<void()> action = {}, QWidget* parent = nullptr);

    const Color& forground() const { return forground_; }
    const Color& background() const { return background_; }
    // The capsule, in the button's own coordinates.
    QRectF capsule() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    Color forground_;
    Color background_;
    double height_;
    std::function<void()> action_;
};

} // namespace quarn::kit
