/*
 * Pins the values carried by the kit's ready-made models, switch style and constants, so that a
 * changed default shows up as a failing test. Most models are read field by field, while the date
 * picker's are compared whole with an expected model built in the test. No window is shown, and no
 * test relies on another having run.
 */
#include "designkit/Controls/QuarnBrowseFieldModel.h"
#include "designkit/Controls/QuarnDatePickerModel.h"
#include "designkit/Controls/QuarnSwitchWithTint.h"
#include "designkit/Controls/QuarnTextfieldModel.h"
#include "designkit/Theme/KitDefaults.h"

#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

TEST(KitDefaults, BrowseFieldMadeWithoutTextsCarriesTheStandardOnes)
{
    // Nothing is passed in, so both texts must come from the model itself.
    const QuarnBrowseFieldModel model;
    EXPECT_EQ(model.error, QStringLiteral("This field is required."));
    EXPECT_EQ(model.warning, QStringLiteral("Select an External-Drive to avoid leaving artifacts."));
}

TEST(KitDefaults, InputAlertBrowseFieldShowsItsWarningNotItsError)
{
    const QuarnBrowseFieldModel model = KitDefaults::inputAlertBrowseModel();
    // Qt treats null and empty strings as equal here, so this accepts either. The title is
    // different: it is optional, and an absent title is not the same as an empty one.
    EXPECT_EQ(model.selectedPath, QString());
    // Stops the test before the next line dereferences an absent title.
    ASSERT_TRUE(model.title.has_value()) << "present, though empty";
    EXPECT_TRUE(model.title->isEmpty());
    EXPECT_EQ(model.placeholder, QString());
    EXPECT_EQ(model.titleAlignment, BrowseFieldTitleAlignment::vertical);
    EXPECT_EQ(model.buttonTitle, QStringLiteral("Browse"));
    EXPECT_FALSE(model.directoryURL.has_value());
    EXPECT_TRUE(model.allowsDirectorySelection);
    EXPECT_FALSE(model.allowsMultipleSelection);
    EXPECT_TRUE(model.allowFileSelection);
    EXPECT_FALSE(model.allowedContentTypes.has_value());
    EXPECT_EQ(model.error, QStringLiteral("This field is required."));
    EXPECT_FALSE(model.shouldShowError);
    EXPECT_EQ(model.warning, QStringLiteral("Select an External-Drive to avoid leaving artifacts."));
    EXPECT_TRUE(model.shouldShowWarning);
}

TEST(KitDefaults, EachInputAlertFieldHasItsOwnIdentity)
{
    const QuarnTextfieldModel first = KitDefaults::inputAlertInputModel();
    const QuarnTextfieldModel second = KitDefaults::inputAlertInputModel();
    EXPECT_FALSE(first.id.isNull());
    // Two calls must give two ids; a single model built once and handed out again would fail here.
    EXPECT_NE(first.id, second.id);
    for (const QString* text : {&first.title, &first.text, &first.placeholder, &first.error})
        EXPECT_TRUE(text->isEmpty());
    EXPECT_FALSE(first.userInfo.has_value());
    EXPECT_FALSE(static_cast<bool>(first.onSubmit));
    for (bool flag : {first.isRequired, first.shouldShowError, first.isMultiline, first.isSecure, first.showPassword,
                      first.isDisabled})
        EXPECT_FALSE(flag);
}

TEST(KitDefaults, DatePickerGallerySamples)
{
    // Each field is set by hand, even where it may match the model's own default, so that a
    // changed default can't alter both sides of the comparison unnoticed.
    QuarnDatePickerModel expected;
    expected.title = QStringLiteral("Select Date");
    expected.placeholder = QStringLiteral("Start Date");
    expected.isRequired = false;
    expected.datePoint = DatePoint::dayStart;
    expected.isDisabled = false;
    expected.shouldShowError = false;
    expected.selectedRawDate = std::nullopt;
    expected.showPlaceholderView = true;
    expected.showDatePickerView = false;
    EXPECT_EQ(KitDefaults::datePickerPreviewModel(), expected);

    // Builds on the values above: only these three fields differ between the samples, while the
    // title, the placeholder and the absent date stay the same.
    expected.isRequired = true;
    expected.datePoint = DatePoint::dayEnd;
    expected.shouldShowError = true;
    EXPECT_EQ(KitDefaults::datePickerPreviewErrorModel(), expected);
}

TEST(KitDefaults, SwitchSizes)
{
    const QuarnSwitchWithTint style{Color(QColor(Qt::green))};
    EXPECT_EQ(style.tintColor(), Color(QColor(Qt::green)));
    EXPECT_EQ(style.toggleWidth(), 56);
    EXPECT_EQ(style.toggleHeight(), 24);
    EXPECT_EQ(style.knobPadding(), 2);
    // The knob's height is what the padding leaves of the toggle's height: 24 less 2 above and 2
    // below gives 20.
    EXPECT_EQ(style.knobSize(), QSizeF(32, 20));
}

TEST(KitDefaults, ResultsTableAndFeedbackValues)
{
    EXPECT_EQ(KitDefaults::tableRowHeight, 42);
    // Exact comparison of 0.2 works because no arithmetic is involved; a constant stored as a
    // float would not be equal to this double.
    EXPECT_EQ(KitDefaults::tableSelectionDebounceInterval, 0.2);
    EXPECT_EQ(KitDefaults::shimmerInitialOffset, -200);
}

TEST(KitDefaults, BlurGalleryMaterialsByName)
{
    const auto& materials = KitDefaults::visualEffectPreviewMaterials();
    // The position in this list is the expected numeric value of the material, from 0 for
    // appearanceBased to 16 for underPageBackground, so the names must not be sorted or regrouped.
    const QStringList names{"appearanceBased", "light", "dark", "titlebar", "selection", "menu",
                            "popover", "sidebar", "headerView", "sheet", "windowBackground", "hudWindow",
                            "fullScreenUI", "toolTip", "contentBackground", "underWindowBackground",
                            "underPageBackground"};
    // With equal sizes and every one of these distinct names found below, the map can hold no
    // further entry.
    EXPECT_EQ(materials.size(), static_cast<std::size_t>(names.size()));
    for (int index = 0; index < names.size(); ++index) {
        const auto found = materials.find(names[index]);
        ASSERT_NE(found, materials.end()) << names[index].toStdString();
        EXPECT_EQ(static_cast<int>(found->second), index) << "same-named material";
    }
}

} // namespace
} // namespace quarn::kit
