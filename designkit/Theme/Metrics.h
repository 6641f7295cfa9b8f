#pragma once

// Layout constants of the kit, in points (device-independent pixels).
namespace quarn::kit::Metrics {

namespace CornerRadius {
inline constexpr double inputField = 18;
inline constexpr double button = 18;
inline constexpr double menuItem = 24;
} // namespace CornerRadius

namespace Height {
inline constexpr double inputField = 36;
inline constexpr double button = 36;
inline constexpr double menuItem = 48;
} // namespace Height

namespace Width {
inline constexpr double stroke = 1;
inline constexpr double divider = 1;
} // namespace Width

namespace SpacingBetween {
inline constexpr double inputFieldTitleAndField = 8;
inline constexpr double inputFieldTitleAndSteric = 4;
} // namespace SpacingBetween

// The platform's standard padding and stack spacing where a view asks for
// "the default".
inline constexpr int defaultPadding = 16;
inline constexpr int defaultSpacing = 8;

} // namespace quarn::kit::Metrics
