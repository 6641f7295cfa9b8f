#pragma once

#include "designkit/Theme/ColorScheme.h"

#include <QLinearGradient>
#include <QWidget>

namespace quarn::kit {

// The stock gradients, made anew on each call. Their points are relative to
// the painted shape (object mode), so one gradient fits any size.
namespace LinearGradient {
// Draws nothing: fully transparent everywhere.
QLinearGradient clear();
// White at 25 % at the top fading to nothing at the bottom.
QLinearGradient primaryBackground();
// White at 10 % at the top fading to nothing at the bottom.
QLinearGradient secondaryBackground();
} // namespace LinearGradient

// A white haze over its parent in the light scheme, nothing in the dark one.
// It lets every mouse event through to the views below.
class PrimaryLinearGradient : public QWidget {
    Q_OBJECT
public:
    explicit PrimaryLinearGradient(QWidget* parent = nullptr);

    // What it paints in `scheme`.
    static QLinearGradient fill(ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Lays a PrimaryLinearGradient over the whole of `view`, kept at its size.
PrimaryLinearGradient* primaryLinearGradient(QWidget* view);

} // namespace quarn::kit
