#pragma once

#include "designkit/Theme/Colors.h"

#include <QFont>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace quarn::updater::views {

// The accent colour of the updater's screens: sRGB 0.96, 0.73, 0.13.
QColor brandGold(double opacity = 1.0);

// The platform colours the screens use, each with its light and dark value.
namespace SystemColor {
const kit::Color& red();
const kit::Color& orange();
const kit::Color& green();
const kit::Color& separator();
const kit::Color& textBackground();
} // namespace SystemColor

// The hierarchical text styles.
enum class TextStyle { primary, secondary, tertiary };
const kit::Color& foreground(TextStyle style);

// `color` at `opacity` times its own alpha.
QColor withOpacity(QColor color, double opacity);
kit::Color withOpacity(const kit::Color& color, double opacity);

// A light or dark value chosen by the current colour scheme.
QColor schemed(const QColor& light, const QColor& dark);
// The same fraction of `tint` as fill in both schemes' own strength.
QColor tintFill(const QColor& tint, double lightOpacity, double darkOpacity);

// The system font (the kit's typeface) at `size` points.
enum class Weight { regular, medium, semibold, bold, black };
QFont systemFont(double size, Weight weight = Weight::regular);
// The monospaced design of the system font: the kit's shipped monospaced face.
QFont monospacedFont(double size);
QFont headlineFont();
QFont subheadlineFont();

// A label in `font` drawn in `color`, following the colour scheme.
QLabel* makeLabel(const QString& text, const QFont& font, const kit::Color& color, QWidget* parent = nullptr);
QLabel* makeLabel(const QString& text, const QFont& font, TextStyle style, QWidget* parent = nullptr);
// The same as a WrappingLabel: wrapped at its words and inside a word no line
// holds, such as a long path, and selectable by mouse.
QLabel* makeWrappingLabel(const QString& text, const QFont& font, TextStyle style, QWidget* parent = nullptr);
// Changes a label's colour, following the colour scheme. Setting the colour
// it already has changes nothing.
void setLabelColor(QLabel* label, const kit::Color& color);

// The platform's button looks and sizes.
enum class ControlSize { small, regular, large };
enum class ButtonStyle { automatic, borderedProminent, plain };
QPushButton* makeButton(const QString& title, ControlSize size = ControlSize::regular,
                        ButtonStyle style = ButtonStyle::automatic, QWidget* parent = nullptr);
// Draws the symbol `name` at `size` points before a button's title.
void setButtonSymbol(QPushButton* button, const QString& name, double size);
// Draws a button's title in red, as buttons with the destructive role are.
void setDestructive(QPushButton* button);

// A horizontal rule across the full width.
QWidget* makeDivider(QWidget* parent = nullptr);

// The two-stop vertical background of every screen, drawn behind its children.
class ScreenBackground : public QWidget {
    Q_OBJECT
public:
    explicit ScreenBackground(QWidget* parent = nullptr);
    static QColor top();
    static QColor bottom();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The flat strip behind the action bar and the footers: white level 0.95 in
// the light scheme, 0.12 in the dark one.
class BarBackground : public QWidget {
    Q_OBJECT
public:
    explicit BarBackground(QWidget* parent = nullptr);
    static QColor color();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A rule `height` points high painted by a horizontal gradient of `stops`.
class Rule : public QWidget {
    Q_OBJECT
public:
    Rule(double height, QWidget* parent = nullptr);
    // The gold rule under the headers: gold at 60 %, gold, gold at 60 %.
    static Rule* gold(QWidget* parent = nullptr);
    static Rule* solid(const kit::Color& color, QWidget* parent = nullptr);

    void setColors(std::vector<kit::Color> stops);
    const std::vector<kit::Color>& colors() const { return stops_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height_;
    std::vector<kit::Color> stops_;
};

// A rounded rectangle filled with one colour and optionally stroked.
class RoundedFill : public QWidget {
    Q_OBJECT
public:
    RoundedFill(double radius, kit::Color fill, std::optional<kit::Color> stroke = std::nullopt,
                QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    kit::Color fill_;
    std::optional<kit::Color> stroke_;
};

// The card style of the main screen: a white (0.16 in the dark scheme)
// rounded card with a soft shadow and a hairline border. Its vertical layout
// holds the content without spacing.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A 40 × 40 rounded tile holding a symbol in `tint` over `tint` at 12 % (20 %
// in the dark scheme).
QWidget* makeIconTile(const QString& symbol, const kit::Color& tint, QWidget* parent = nullptr);

// A system symbol at `size` points in `color` (the surrounding text colour
// when none).
QWidget* makeSymbol(const QString& name, double size, std::optional<kit::Color> color = std::nullopt,
                    QWidget* parent = nullptr, Weight weight = Weight::regular);

// A filled circle `diameter` points wide.
QWidget* makeDot(double diameter, const kit::Color& color, QWidget* parent = nullptr);

} // namespace quarn::updater::views
