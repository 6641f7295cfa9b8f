#pragma once

#include "designkit/Theme/Colors.h"

#include <QWidget>

class QLabel;

namespace quarn::kit {

// The look every form field of the kit shares: a caption row above (or
// beside) an outlined box, and the colours of both in the error state.

// The red of a form field's texts, its required mark and its error line:
// the system red where that reads at 4.5:1 on the kit's surfaces (the dark
// scheme), the kit's own red where it does not (the light one).
const Color& formFieldRed();

// The caption row: the title in "Poppins-Regular" 14, then the required
// mark "*" in formFieldRed() in "Poppins-Medium" 14.
class FieldCaption : public QWidget {
    Q_OBJECT
public:
    explicit FieldCaption(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setTitleColor(const Color& color);
    void setRequiredMarkVisible(bool visible);
    // Places `accessory` after the required mark.
    void addAccessory(QWidget* accessory);

    QLabel* titleLabel() const { return title_; }
    QLabel* requiredMark() const { return mark_; }

private:
    QLabel* title_;
    QLabel* mark_;
};

// The box of a form field: no fill, outlined by a rounded rectangle with
// corner radius 18 stroked 1 point wide in Color::strokeColor(), or in
// Color::appRed() while it shows an error. Its children are laid out inside.
class FieldBox : public QWidget {
    Q_OBJECT
public:
    explicit FieldBox(QWidget* parent = nullptr);

    bool showsError() const { return showsError_; }
    void setShowsError(bool showsError);
    // The colour the outline is stroked in now.
    const Color& outlineColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool showsError_ = false;
};

// Strokes the outline of a form field around the whole of `view`.
void paintFieldOutline(QWidget* view, const Color& color);

// Sets the text and text colour of a label of a control.
void setLabelText(QLabel* label, const QString& text, const QFont& font, const Color& color);

} // namespace quarn::kit
