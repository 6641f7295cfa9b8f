#pragma once

#include "designkit/Theme/Colors.h"

#include <QColor>
#include <QGraphicsEffect>
#include <functional>
#include <optional>

class QHeaderView;
class QTableView;
class QWidget;

namespace quarn::platform {
class MacPlatform;
}

namespace quarn::kit {

// The version of the system the kit draws for. From 26.0 on the system draws
// its own backgrounds and margins and colours controls by tint; before it
// the kit does. The host sets it once at start from its system facts; until
// then the kit assumes 14.0.0, the oldest system the product runs on.
struct OperatingSystemVersion {
    long majorVersion = 0;
    long minorVersion = 0;
    long patchVersion = 0;
    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};
void setRunningSystemVersion(OperatingSystemVersion version);
OperatingSystemVersion runningSystemVersion();
// Sets the running version from the Mac's own facts; a Mac that cannot tell
// its version leaves the kit's assumption as it is.
void followRunningSystem(const platform::MacPlatform& mac);

// The view modifiers. Each applies at once and again whenever the
// application's palette (and with it the colour scheme) changes.

// Fills `view` with Color::appBackground() (before 26.0 only).
void appBackground(QWidget* view);
// Makes `tint` the foreground (text and template images) of `view`; no
// colour leaves the view as it is.
void applyTint(QWidget* view, const std::optional<Color>& tint);
// Colours the controls of `view`: as their accent (selection and checked
// state) before 26.0, as their tint (accent and links) from 26.0 on.
void controlForegroundColor(QWidget* view, const Color& color);
// Pads `view` on `edges` by `length` (the standard padding when absent);
// before 26.0 only.
void legacyPadding(QWidget* view, Qt::Edges edges, std::optional<int> length = std::nullopt);

// Draws every pixel of a view in one colour, keeping each pixel's alpha.
class TintEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit TintEffect(QColor color, QObject* parent = nullptr);
    QColor color() const { return color_; }

protected:
    void draw(QPainter* painter) override;

private:
    QColor color_;
};

// Tints `view` with `color`, replacing an earlier tint; a colour that is not
// valid removes the tint.
void setTint(QWidget* view, const QColor& color);

// The header role that holds a column's identifier (its title is the display role).
inline constexpr int columnIdentifierRole = Qt::UserRole;

// The display-order index of the column of `table` whose identifier is
// `name`, else of the first whose title is `name`; none when no column has it.
std::optional<int> columnIndex(const QTableView& table, const QString& name);

// Keeps each section of `header` at least `minimumWidth(logicalIndex)` wide
// after every resize, by the user or by code: a header has one minimum for
// all its sections.
void keepMinimumSectionWidths(QHeaderView* header, std::function<int(int logicalIndex)> minimumWidth);

} // namespace quarn::kit
