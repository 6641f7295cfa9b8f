#pragma once

#include <QString>
#include <map>

namespace quarn::kit {

struct QuarnBrowseFieldModel;
struct QuarnDatePickerModel;
struct QuarnTextfieldModel;

enum class VisualEffectMaterial {
    appearanceBased, light, dark, titlebar, selection, menu, popover, sidebar, headerView, sheet,
    windowBackground, hudWindow, fullScreenUI, toolTip, contentBackground, underWindowBackground,
    underPageBackground,
};

// The initial values that the kit's controls and views start from, kept in
// one place so that every component starts alike.
namespace KitDefaults {

inline const QString requiredFieldError = QStringLiteral("This field is required.");
inline const QString externalDriveWarning = QStringLiteral("Select an External-Drive to avoid leaving artifacts.");

// The switch's track and knob, in points.
inline constexpr double switchToggleWidth = 56;
inline constexpr double switchToggleHeight = 24;
inline constexpr double switchKnobPadding = 2;
inline constexpr double switchKnobWidth = 32;
inline constexpr double switchKnobHeight = 20;

// Results table: row height in points, and the time after a selection change
// during which further up and down arrow keys are dropped.
inline constexpr double tableRowHeight = 42;
inline constexpr double tableSelectionDebounceInterval = 0.2;

// Where the shimmer's animated offset starts, in points.
inline constexpr double shimmerInitialOffset = -200;

// The date-picker gallery's sample model, and the same in its error state.
QuarnDatePickerModel datePickerPreviewModel();
QuarnDatePickerModel datePickerPreviewErrorModel();

// The input alert's text field (a fresh identity on every call) and browse field.
QuarnTextfieldModel inputAlertInputModel();
QuarnBrowseFieldModel inputAlertBrowseModel();

// The materials that the blur-view gallery shows, by name.
const std::map<QString, VisualEffectMaterial>& visualEffectPreviewMaterials();

} // namespace KitDefaults

} // namespace quarn::kit
