#pragma once

#include "designkit/Theme/Colors.h"
#include "designkit/Theme/QuarnAsset.h"

#include <QFont>

class QFrame;

namespace quarn::kit {

// The Mac's system colours that the controls name, with their light and dark
// values.
namespace SystemColor {
const Color& red();
const Color& blue();
const Color& orange();
const Color& gray();
const Color& yellow();
const Color& separator(); // lines between rows
} // namespace SystemColor

// The system's divider: a horizontal line one point high in the separator colour.
QFrame* systemDivider(QWidget* parent);

// The Mac's text styles that the controls name. The system face is not ours
// to ship, so they are set in the kit's own faces: every machine draws them alike.
namespace SystemFont {
QFont headline(); // 13, semibold
QFont body();     // 13, regular
QFont caption();  // 10, regular
} // namespace SystemFont

// How much of a disabled plain button the platform still draws.
constexpr double disabledButtonOpacity = 0.5;

// The system symbol `name` as the controls draw it: large scale of the headline font.
QuarnAssetType systemSymbol(const QString& name);

// The name of the system symbol `asset` draws; empty for other kinds of asset.
QString symbolName(const QuarnAsset& asset);

// `color` at `opacity` (0...1) of its own alpha, in both schemes.
Color withOpacity(const Color& color, double opacity);

} // namespace quarn::kit
