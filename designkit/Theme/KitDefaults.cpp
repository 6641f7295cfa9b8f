/*
 * Supplies ready-filled models for the date picker and the input alert, and the named materials of
 * the blur-view gallery. The models are returned by value, so a caller may change its copy without
 * affecting others, while the material map is one shared, constant object.
 */
#include "designkit/Theme/KitDefaults.h"

#include "designkit/Controls/QuarnBrowseFieldModel.h"
#include "designkit/Controls/QuarnDatePickerModel.h"
#include "designkit/Controls/QuarnTextfieldModel.h"

namespace quarn::kit::KitDefaults {

QuarnDatePickerModel datePickerPreviewModel()
{
    QuarnDatePickerModel model;
    model.title = QStringLiteral("Select Date");
    model.placeholder = QStringLiteral("Start Date");
    model.isRequired = false;
    model.datePoint = DatePoint::dayStart;
    model.isDisabled = false;
    model.shouldShowError = false;
    return model;
}

QuarnDatePickerModel datePickerPreviewErrorModel()
{
    // Starts from the normal sample, so title, placeholder and enabled state stay the same in
    // both; a change to the normal sample shows up here too.
    QuarnDatePickerModel model = datePickerPreviewModel();
    model.isRequired = true;
    model.datePoint = DatePoint::dayEnd;
    model.shouldShowError = true;
    return model;
}

QuarnTextfieldModel inputAlertInputModel()
{
    return QuarnTextfieldModel{};
}

QuarnBrowseFieldModel inputAlertBrowseModel()
{
    QuarnBrowseFieldModel model;
    model.title = QString();
    model.titleAlignment = BrowseFieldTitleAlignment::vertical;
    model.buttonTitle = QStringLiteral("Browse");
    // Files and folders can both be chosen, but only one item at a time.
    model.allowsDirectorySelection = true;
    model.allowsMultipleSelection = false;
    model.allowFileSelection = true;
    model.shouldShowError = false;
    // The warning is on from the start, while the error is off.
    model.shouldShowWarning = true;
    return model;
}

const std::map<QString, VisualEffectMaterial>& visualEffectPreviewMaterials()
{
    using enum VisualEffectMaterial;
    // Built once, on the first call. The map sorts by key, so iterating gives "appearanceBased",
    // "contentBackground", "dark" and so on, not the order written here. The names are typed by
    // hand: a new enumerator appears in the gallery only once it has an entry here.
    static const std::map<QString, VisualEffectMaterial> materials{
        {QStringLiteral("appearanceBased"), appearanceBased},
        {QStringLiteral("light"), light},
        {QStringLiteral("dark"), dark},
        {QStringLiteral("titlebar"), titlebar},
        {QStringLiteral("selection"), selection},
        {QStringLiteral("menu"), menu},
        {QStringLiteral("popover"), popover},
        {QStringLiteral("sidebar"), sidebar},
        {QStringLiteral("headerView"), headerView},
        {QStringLiteral("sheet"), sheet},
        {QStringLiteral("windowBackground"), windowBackground},
        {QStringLiteral("hudWindow"), hudWindow},
        {QStringLiteral("fullScreenUI"), fullScreenUI},
        {QStringLiteral("toolTip"), toolTip},
        {QStringLiteral("contentBackground"), contentBackground},
        {QStringLiteral("underWindowBackground"), underWindowBackground},
        {QStringLiteral("underPageBackground"), underPageBackground},
    };
    return materials;
}

} // namespace quarn::kit::KitDefaults
