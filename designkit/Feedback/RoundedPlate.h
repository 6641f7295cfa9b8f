#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace quarn::kit {

// A widget that paints itself as a rounded rectangle of one colour, the
// colour asked for at each paint so it follows the colour scheme.
class RoundedPlate : public QWidget {
public:
    RoundedPlate(double cornerRadius, std::function<QColor()> fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cornerRadius_;
    std::function<QColor()> fill_;
};

} // namespace quarn::kit
