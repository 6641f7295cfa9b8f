#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Theme/Colors.h"

#include <QAbstractButton>

class QLabel;
class QPainter;

namespace quarn::kit {

// The colour of a checked box: the primary colour in the light scheme, orange in the dark.
Color checkboxTint();

// The picture of a checkbox in `box`: filled with `tint` and ticked when
// checked, else `base` with a grey border. Every checkbox of the kit draws this.
void drawCheckbox(QPainter& painter, const QRectF& box, bool checked, const QColor& tint, const QColor& base);

// The box of a QuarnCheckbox, drawn in the control colour of its view
// (QPalette::Highlight) with the kit's primary gradient over it.
class CheckboxBox : public QWidget {
    Q_OBJECT
public:
    explicit CheckboxBox(QWidget* parent = nullptr);
    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool checked_ = false;
};

// The kit's labelled checkbox: the box, then the title, bound to the owner's
// flag. The whole row is one button: a click on the box, the title or the
// space between flips the flag exactly once; so does the space bar.
class QuarnCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    QuarnCheckbox(const QString& title, Binding<bool>& isChecked, QWidget* parent = nullptr);

    CheckboxBox* box() const { return box_; }
    QLabel* titleLabel() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    Binding<bool>& isChecked_;
    CheckboxBox* box_;
    QLabel* title_;
};

} // namespace quarn::kit
