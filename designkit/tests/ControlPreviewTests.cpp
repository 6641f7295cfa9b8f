#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/QuarnBrowseField.h"
#include "designkit/Controls/QuarnButton.h"
#include "designkit/Controls/QuarnDatePicker.h"
#include "designkit/Controls/QuarnRadioButton.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Controls/QuarnSearchBar.h"
#include "designkit/Controls/QuarnTextfield.h"
#include "designkit/Previews/QuarnBrowseFieldPreview.h"
#include "designkit/Previews/QuarnButtonPreview.h"
#include "designkit/Previews/QuarnDatePickerPreview.h"
#include "designkit/Previews/QuarnRadioButtonPreview.h"
#include "designkit/Previews/QuarnSearchBarPreview.h"
#include "designkit/Previews/QuarnTextFieldPreview.h"
#include "designkit/Theme/QuarnAsset.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

using test::Scheme;

// Each demonstration in each scheme: the test checks what it shows and keeps
// a picture of it in <build>/screenshots/designkit/.
struct Shot {
    QImage image;
    Scheme scheme;
};

QStringList labelTexts(const QWidget& view)
{
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

class ControlPreviewScreenshot : public test::SchemeTest {
protected:
    // Shows `view`, grabs it, checks the backdrop follows the scheme and keeps the picture.
    Shot shoot(QWidget& view, const char* name, QSize size = {})
    {
        test::showWindow(view, size);
        const QImage image = test::snapshot(view);
        EXPECT_EQ(image.size(), view.size() * view.devicePixelRatio());
        const int backdrop = image.pixelColor(2, image.height() - 3).lightness();
        if (GetParam() == Scheme::dark)
            EXPECT_LT(backdrop, 96) << name;
        else
            EXPECT_GT(backdrop, 160) << name;
        keepScreenshot(image, name);
        return {image, GetParam()};
    }
};

TEST_P(ControlPreviewScreenshot, ButtonPreview)
{
    QuarnButtonPreview preview;
    const Shot shot = shoot(preview, "QuarnButtonPreview", {360, 1000});
    const QList<QuarnButton*> buttons = preview.findChildren<QuarnButton*>();
    ASSERT_EQ(buttons.size(), 19);
    EXPECT_EQ(buttons[0]->buttonHeight(), 20);
    EXPECT_EQ(buttons[0]->titleLabel()->text(), QStringLiteral("Save"));
    EXPECT_EQ(buttons[3]->style(), QuarnButtonStyle::plain);
    EXPECT_EQ(buttons[13]->titleLabel(), nullptr) << "icon only";
    const QStringList texts = labelTexts(preview);
    for (const char* caption : {"QuarnButton", "Text-only", "Left icon (SF Symbol) + Text",
                                "Right icon (SF Symbol) + Text", "Both icons (SF Symbols)", "Icon-only (SF Symbol)",
                                "Custom asset + text"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(caption))) << caption;
    // The first primary button, filled in the primary colour near its bottom.
    const QRect first = buttons[0]->geometry().translated(buttons[0]->parentWidget()->mapTo(&preview, QPoint()));
    EXPECT_TRUE(test::containsColor(shot.image, Color::appPrimary().resolved(),
                                    QRect(first.center().x() - 10, first.bottom() - 2, 20, 2), 12));
}

TEST_P(ControlPreviewScreenshot, BrowseFieldPreview)
{
    QuarnBrowseFieldPreview preview;
    const Shot shot = shoot(preview, "QuarnBrowseFieldPreview", {520, 420});
    EXPECT_EQ(preview.exportModel.value().selectedPath, QStringLiteral("/Volumes"));
    const QList<QuarnBrowseField*> fields = preview.findChildren<QuarnBrowseField*>();
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0]->shownMessage(), fields[0]->warningLine()->parentWidget()) << "/Volumes is no drive";
    EXPECT_TRUE(fields[0]->warningLine()->isVisible());
    EXPECT_FALSE(fields[2]->warningLine()->isVisible()) << "the image field allows no warning";
    EXPECT_EQ(fields[1]->pathLabel()->text(), QStringLiteral("Choose JSON file"));
    EXPECT_LT(fields[1]->caption()->geometry().right(), fields[1]->box()->mapTo(fields[1], QPoint()).x());
    EXPECT_EQ(preview.printPathsButton()->text(), QStringLiteral("Print Paths"));
    EXPECT_TRUE(test::containsColor(shot.image, Color::warningColor().resolved(),
                                    fields[0]->warningLine()->parentWidget()->geometry().translated(
                                        fields[0]->warningLine()->parentWidget()->parentWidget()->mapTo(&preview, QPoint())),
                                    40));

    ::testing::internal::CaptureStdout();
    preview.printPathsButton()->click();
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "exportPath: /Volumes\njsonFilePath: \nimagePath: "
              "hello/hi/how/are/you/hello/hi/how/are/you/hello/hi/how/are/you/hello/hi/how/are\n\n");
    EXPECT_TRUE(fields[1]->errorLine()->isVisible()) << "the empty JSON field is required";
    EXPECT_FALSE(preview.exportModel.value().shouldShowError);
    EXPECT_FALSE(preview.imageModel.value().shouldShowError) << "the image field is not validated";
}

TEST_P(ControlPreviewScreenshot, DatePickerPreview)
{
    QuarnDatePickerPreview preview;
    const Shot shot = shoot(preview, "QuarnDatePickerPreview");
    EXPECT_EQ(preview.size(), QSize(400, 300));
    const QList<QuarnDatePicker*> pickers = preview.findChildren<QuarnDatePicker*>();
    ASSERT_EQ(pickers.size(), 2);
    EXPECT_EQ(pickers[0]->width(), 320);
    EXPECT_TRUE(pickers[0]->placeholder()->isVisible());
    EXPECT_EQ(pickers[0]->placeholder()->text(), QStringLiteral("Start Date"));
    EXPECT_FALSE(pickers[0]->caption()->requiredMark()->isVisible());
    EXPECT_TRUE(pickers[1]->caption()->requiredMark()->isVisible());
    EXPECT_EQ(pickers[1]->box()->outlineColor(), Color::appRed());
    EXPECT_TRUE(labelTexts(preview).contains(QStringLiteral("Custom Date Picker Preview")));
    const QRect errorBox = pickers[1]->box()->geometry().translated(pickers[1]->mapTo(&preview, QPoint()));
    EXPECT_TRUE(test::containsColor(shot.image, Color::appRed().resolved(), errorBox, 40));
}

TEST_P(ControlPreviewScreenshot, RadioButtonPreview)
{
    QuarnRadioButtonPreview preview;
    const Shot before = shoot(preview, "QuarnRadioButtonPreview", {240, 80});
    const QList<QuarnRadioButton*> buttons = preview.findChildren<QuarnRadioButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->titleLabel()->text(), QStringLiteral("Log Text Files"));
    EXPECT_FALSE(buttons[0]->isSelected());
    // The button sits in the middle of the demo.
    EXPECT_NEAR(buttons[0]->geometry().center().x(), preview.width() / 2, 1);
    const QColor tint = GetParam() == Scheme::dark ? SystemColor::orange().dark() : Color::appGray().light();
    const QRect image = buttons[0]->image()->geometry().translated(buttons[0]->mapTo(&preview, QPoint()));
    EXPECT_TRUE(test::containsColor(before.image, tint, image, 24));

    test::clickCentre(buttons[0]);
    EXPECT_TRUE(preview.isSelected.value());
    EXPECT_TRUE(buttons[0]->isSelected());
    EXPECT_NE(test::snapshot(preview).copy(image), before.image.copy(image)) << "the selected picture is drawn";
    test::clickCentre(buttons[0]);
    EXPECT_FALSE(preview.isSelected.value());
}

TEST_P(ControlPreviewScreenshot, SearchBarPreview)
{
    QuarnSearchBarPreview preview;
    shoot(preview, "QuarnSearchBarPreview", {400, 120});
    const QList<QuarnSearchBar*> bars = preview.findChildren<QuarnSearchBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]->field()->placeholderText(), QStringLiteral("Search Time Zone"));
    ASSERT_NE(bars[0]->searchIcon(), nullptr);
    EXPECT_TRUE(labelTexts(preview).contains(QStringLiteral("QuarnSearchBar")));
    QTest::keyClicks(bars[0]->field(), QStringLiteral("Asia"));
    EXPECT_EQ(preview.query.value(), QStringLiteral("Asia"));
}

TEST_P(ControlPreviewScreenshot, TextFieldPreview)
{
    QuarnTextFieldPreview preview;
    const Shot shot = shoot(preview, "QuarnTextFieldPreview", {480, 760});
    const QList<QuarnTextfield*> fields = preview.findChildren<QuarnTextfield*>();
    ASSERT_EQ(fields.size(), 5);
    EXPECT_FALSE(fields[1]->lineInput()->isEnabled());
    EXPECT_EQ(fields[1]->lineInput()->text(), QStringLiteral("Serial NUmber of MAc"));
    EXPECT_EQ(fields[2]->lineInput()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(fields[2]->infoButton()->isVisible());
    EXPECT_EQ(fields[3]->errorLine()->text(), QStringLiteral("Invalid email format"));
    EXPECT_TRUE(fields[4]->editor()->isVisible());
    const QStringList texts = labelTexts(preview);
    for (const char* caption : {"QuarnTextField", "Normal Field", "Diabled Field with Text", "Secure Field (with toggle)",
                                "Field with Error", "Multiline Field"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(caption))) << caption;
    const QRect errorBox = fields[3]->lineBox()->geometry().translated(
        fields[3]->lineBox()->parentWidget()->mapTo(&preview, QPoint()));
    EXPECT_TRUE(test::containsColor(shot.image, Color::appRed().resolved(), errorBox, 40));
}

INSTANTIATE_TEST_SUITE_P(Schemes, ControlPreviewScreenshot, ::testing::Values(Scheme::light, Scheme::dark),
                         test::schemeName);

} // namespace
} // namespace quarn::kit
