/*
 * Shows the demo views of the kit's controls in the light and the dark scheme and checks both the
 * state of their widgets and the pixels they draw. A test builds a preview on its stack and hands
 * it to shoot(), which shows, grabs and saves it; then the test looks up the controls inside and
 * compares them. The picture in a Shot dates from before the test clicks anything, so pixel checks
 * after a click need a new snapshot. Controls are mostly reached by their place in a list, so the
 * order in which a preview creates them matters here.
 */
#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/QuarnBrowseField.h"
#include "designkit/Controls/QuarnButton.h"
#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/QuarnDatePicker.h"
#include "designkit/Controls/QuarnDropdown.h"
#include "designkit/Controls/QuarnRadioButton.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Controls/QuarnSearchBar.h"
#include "designkit/Controls/QuarnTextfield.h"
#include "designkit/Previews/QuarnBrowseFieldPreview.h"
#include "designkit/Previews/QuarnButtonPreview.h"
#include "designkit/Previews/QuarnDatePickerPreview.h"
#include "designkit/Previews/QuarnDropdownPreview.h"
#include "designkit/Previews/QuarnRadioButtonPreview.h"
#include "designkit/Previews/QuarnSearchBarPreview.h"
#include "designkit/Previews/QuarnTextFieldPreview.h"
#include "designkit/Theme/QuarnAsset.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QDateEdit>
#include <QPainter>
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
    // In device pixels, as grabbed; shoot() compares its size with the view's.
    QImage image;
    Scheme scheme;
};

// Searches the whole tree below `view`, labels inside controls and hidden ones included. A match
// therefore proves that the text exists, not that it can be seen.
QStringList labelTexts(const QWidget& view)
{
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Where `part` lies in the coordinates of `view`, one of its ancestors.
QRect placeIn(const QWidget& view, const QWidget* part)
{
    // The result is in logical points, which match the pixels of a grabbed picture where the
    // device pixel ratio is 1.
    return QRect(part->mapTo(&view, QPoint()), part->size());
}

// The test parameter is the colour scheme, so GetParam() tells a test which colours to expect.
class ControlPreviewScreenshot : public test::SchemeTest {
protected:
    // Shows `view`, grabs it and keeps the picture; each test checks what it shows.
    Shot shoot(QWidget& view, const char* name, QSize size = {})
    {
        // The default QSize is invalid, and showWindow then lets the view adjust to its own size.
        // A failed wait for the window ends only showWindow; the grab below still runs.
        test::showWindow(view, size);
        const QImage image = test::snapshot(view);
        // The view's size is in points and the picture's in device pixels: 360 by 1000 at a ratio
        // of 2 gives 720 by 2000. The check is not fatal, so the picture is still kept when it
        // fails; a fatal one would not compile in a function that returns a value.
        EXPECT_EQ(image.size(), view.size() * view.devicePixelRatio());
        keep(image, name);
        return {image, GetParam()};
    }

    // Tests also call this directly for pictures beyond the first, such as a crop, an open popover
    // or a sheet.
    void keep(const QImage& image, const char* name) { keepScreenshot(image, name); }
};

TEST_P(ControlPreviewScreenshot, ButtonPreview)
{
    QuarnButtonPreview preview;
    const Shot shot = shoot(preview, "QuarnButtonPreview", {360, 1000});
    const QList<QuarnButton*> buttons = preview.findChildren<QuarnButton*>();
    // Fatal, because the checks below index as far as 13 and would otherwise read past the end of
    // a shorter list.
    ASSERT_EQ(buttons.size(), 19);
    EXPECT_EQ(buttons[0]->buttonHeight(), 20);
    EXPECT_EQ(buttons[0]->titleLabel()->text(), QStringLiteral("Save"));
    EXPECT_EQ(buttons[3]->style(), QuarnButtonStyle::plain);
    // A button without a title has no label at all, not one with an empty text.
    EXPECT_EQ(buttons[13]->titleLabel(), nullptr) << "icon only";
    const QStringList texts = labelTexts(preview);
    for (const char* caption : {"QuarnButton", "Text-only", "Left icon (SF Symbol) + Text",
                                "Right icon (SF Symbol) + Text", "Both icons (SF Symbols)", "Icon-only (SF Symbol)",
                                "Custom asset + text"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(caption))) << caption;
    // The first primary button, filled in the primary colour near its bottom.
    const QRect first = buttons[0]->geometry().translated(buttons[0]->parentWidget()->mapTo(&preview, QPoint()));
    // The strip is 20 wide and 2 high at the lower edge: with the bottom row at 39 it covers rows
    // 37 and 38. One matching pixel is enough, and each channel may be off by 12.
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
    // The field reports the whole message row as shown, and the warning line is one child of that
    // row, next to its symbol; hence the comparison with the parent.
    EXPECT_EQ(fields[0]->shownMessage(), fields[0]->warningLine()->parentWidget()) << "/Volumes is no drive";
    EXPECT_TRUE(fields[0]->warningLine()->isVisible());
    EXPECT_FALSE(fields[2]->warningLine()->isVisible()) << "the image field allows no warning";
    EXPECT_EQ(fields[1]->pathLabel()->text(), QStringLiteral("Choose JSON file"));
    // The caption stands to the left of the box: its last column has to come before the box's
    // first.
    EXPECT_LT(fields[1]->caption()->geometry().right(), fields[1]->box()->mapTo(fields[1], QPoint()).x());
    EXPECT_EQ(preview.printPathsButton()->text(), QStringLiteral("Print Paths"));
    // The warning line, measured as drawn: its text at 4.5:1 or more against
    // what lies behind it, its symbol at 3:1.
    const QWidget* warningRow = fields[0]->warningLine()->parentWidget();
    const auto* warningSymbol = warningRow->findChild<QuarnAsset*>();
    ASSERT_NE(warningSymbol, nullptr);
    // Thin strokes blend with what lies behind them at their edges, so the tolerance is 40 here,
    // where a flat fill gets 12.
    EXPECT_TRUE(test::containsColor(shot.image, Color::warningColor().resolved(), placeIn(preview, warningRow), 40));
    EXPECT_GE(test::contrastAsDrawn(shot.image, placeIn(preview, fields[0]->warningLine())), 4.5);
    EXPECT_GE(test::contrastAsDrawn(shot.image, placeIn(preview, warningSymbol)), 3.0);
    // The margin of 8 keeps some of the surroundings in the crop; whatever reaches past the
    // picture is filled with transparent pixels.
    keep(shot.image.copy(placeIn(preview, fields[0]).adjusted(-8, -8, 8, 8)), "QuarnBrowseField-warning");

    ::testing::internal::CaptureStdout();
    // click() runs the connected handler before it returns, so no waiting is needed before the
    // output is read.
    preview.printPathsButton()->click();
    // The capture redirects the file descriptor, so text still held in stdio's buffer has to be
    // written out before it is read back.
    std::fflush(stdout);
    // The paths come in the order export, JSON, image. The JSON path is still empty, so its line
    // ends right after the label and a space.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "exportPath: /Volumes\njsonFilePath: \nimagePath: "
              "hello/hi/how/are/you/hello/hi/how/are/you/hello/hi/how/are/you/hello/hi/how/are\n\n");
    EXPECT_TRUE(fields[1]->errorLine()->isVisible()) << "the empty JSON field is required";
    // The picture in `shot` was taken before the click that validated the fields, so the error
    // line is measured in a new one.
    const QImage validated = test::snapshot(preview);
    EXPECT_GE(test::contrastAsDrawn(validated, placeIn(preview, fields[1]->errorLine())), 4.5);
    EXPECT_GE(test::contrastAsDrawn(validated, placeIn(preview, fields[1]->caption()->requiredMark())), 4.5);
    // The export field showed a warning above and still passes validation: a warning does not
    // count as an error.
    EXPECT_FALSE(preview.exportModel.value().shouldShowError);
    EXPECT_FALSE(preview.imageModel.value().shouldShowError) << "the image field is not validated";
}

TEST_P(ControlPreviewScreenshot, DatePickerPreview)
{
    QuarnDatePickerPreview preview;
    const Shot shot = shoot(preview, "QuarnDatePickerPreview");
    // No size was passed to shoot(), so this is the size the demo settles on by itself.
    EXPECT_EQ(preview.size(), QSize(400, 300));
    const QList<QuarnDatePicker*> pickers = preview.findChildren<QuarnDatePicker*>();
    ASSERT_EQ(pickers.size(), 2);
    EXPECT_EQ(pickers[0]->width(), 320);
    // isVisible() is true only while the widget and its ancestors are shown, so checks like this
    // one have to come after shoot().
    EXPECT_TRUE(pickers[0]->placeholder()->isVisible());
    EXPECT_EQ(pickers[0]->placeholder()->text(), QStringLiteral("Start Date"));
    EXPECT_FALSE(pickers[0]->caption()->requiredMark()->isVisible());
    EXPECT_TRUE(pickers[1]->caption()->requiredMark()->isVisible());
    // This compares the kit's own Color; the pixel check below uses resolved(), the value drawn in
    // the current scheme.
    EXPECT_EQ(pickers[1]->box()->outlineColor(), Color::appRed());
    EXPECT_TRUE(labelTexts(preview).contains(QStringLiteral("Custom Date Picker Preview")));
    const QRect errorBox = pickers[1]->box()->geometry().translated(pickers[1]->mapTo(&preview, QPoint()));
    EXPECT_TRUE(test::containsColor(shot.image, Color::appRed().resolved(), errorBox, 40));
}

TEST_P(ControlPreviewScreenshot, DropdownPreview)
{
    QuarnDropdownPreview preview;
    const Shot closed = shoot(preview, "QuarnDropdownPreview", {440, 640});
    ASSERT_EQ(preview.options().size(), 10u);
    EXPECT_EQ(preview.options()[9].title(), "Option 10");
    // One optional selection serves all five dropdowns, so a pick made in one of them later
    // appears in the others.
    EXPECT_EQ(preview.selectedOption.value(), std::nullopt);
    EXPECT_TRUE(labelTexts(preview).contains(QStringLiteral("QuarnDropDown")));

    const auto& dropdowns = preview.dropdowns();
    const QStringList placeholders{"Select Sheet Option", "Select Sheet Option", "Popover Dropdown", "Popover Dropdown",
                                   "Popover Dropdown with option action"};
    // The first two open a sheet and carry a caption; the other three open a popover and have
    // none. That is why the checks split at index 2.
    for (std::size_t index = 0; index < dropdowns.size(); ++index) {
        const DropdownFieldButton* field = dropdowns[index]->field();
        EXPECT_EQ(field->summaryText()->text(), placeholders[static_cast<int>(index)]) << index;
        // The tertiary colour marks the text as a placeholder. After a pick the same label turns
        // to the primary text colour, which is checked further down.
        EXPECT_EQ(field->summaryText()->palette().color(QPalette::WindowText), Color::textTertiary().resolved());
        EXPECT_FALSE(field->countBadge()->isVisible());
        EXPECT_EQ(dropdowns[index]->dropdownType(), index < 2 ? DropdownType::sheet : DropdownType::popover);
        EXPECT_EQ(dropdowns[index]->caption() != nullptr, index < 2) << index;
        EXPECT_EQ(dropdowns[index]->width(), dropdowns[0]->width()) << "every field spans the demo";
    }
    EXPECT_EQ(dropdowns[0]->caption()->text(), QStringLiteral("Select Sheet Option"));
    // Without a width of its own the list opens 300 wide, as measured below on this same dropdown.
    EXPECT_EQ(dropdowns[2]->popoverWidth(), std::nullopt);
    EXPECT_EQ(dropdowns[3]->popoverWidth(), 400);
    // The disabled one greys its caption only and takes no click.
    EXPECT_FALSE(dropdowns[1]->field()->isEnabled());
    EXPECT_EQ(dropdowns[1]->caption()->palette().color(QPalette::WindowText), Color::appPlaceholder().resolved());
    EXPECT_EQ(dropdowns[0]->caption()->palette().color(QPalette::WindowText), Color::textPrimary().resolved());
    // The click goes to the window and is routed from there, so the disabled field meets it as it
    // would a real pointer.
    test::clickCentre(dropdowns[1]->field());
    EXPECT_FALSE(dropdowns[1]->showSheet.value());
    // The chevron in the primary colour; the outline of the fourth in red, of the third not.
    EXPECT_TRUE(test::containsColor(closed.image, Color::appPrimary().resolved(),
                                    placeIn(preview, dropdowns[0]->field()->chevron()), 40));
    EXPECT_TRUE(dropdowns[3]->field()->box()->showsError());
    EXPECT_TRUE(test::containsColor(closed.image, Color::appRed().resolved(), placeIn(preview, dropdowns[3]->field()), 40));
    // The counter-check to the line above: at a tolerance of 40 some other colour of a field could
    // pass for red, and its absence here ties the match to the error outline.
    EXPECT_FALSE(test::containsColor(closed.image, Color::appRed().resolved(), placeIn(preview, dropdowns[2]->field()), 40));

    // The popover of the third hangs below it, 300 points wide, listing every option.
    test::clickCentre(dropdowns[2]->field());
    ASSERT_TRUE(dropdowns[2]->showPopover.value());
    QWidget* popover = dropdowns[2]->popover();
    ASSERT_NE(popover, nullptr);
    // The popover is a window of its own, so it has to be waited for separately before it can be
    // grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    auto* rows = popover->findChild<DropdownListRows*>();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->width(), 300);
    // The height is limited too, whatever the ten rows would need.
    EXPECT_LE(rows->height(), 300);
    EXPECT_EQ(rows->rowCount(), 10);
    EXPECT_EQ(rows->row(0)->titleLabel()->text(), QStringLiteral("Option 1"));
    // For a window y() is a screen coordinate, so the lower edge of the dropdown is mapped to the
    // screen as well.
    EXPECT_GE(popover->y(), dropdowns[2]->mapToGlobal(QPoint(0, dropdowns[2]->height())).y());
    // The open picture: the popover over the demo where it stands.
    QImage open = test::snapshot(preview);
    // Grabbing the preview leaves out the popover, so its picture is painted in at the matching
    // place. The temporary painter ends with this statement, which leaves `open` free to be saved
    // and read.
    QPainter(&open).drawImage(preview.mapFromGlobal(popover->pos()), test::snapshot(*popover));
    keep(open, "QuarnDropdownPreview-open");
    const QRect popoverArea(preview.mapFromGlobal(popover->pos()), popover->size());
    EXPECT_TRUE(test::containsColor(open, Color::textPrimary().resolved(), popoverArea, 40)) << "the option titles";
    // Beside the titles the list shows the popover's own backdrop, nothing left over from before.
    const QRect padding = placeIn(*popover, rows->row(0)).adjusted(2, 2, 0, -2);
    const QImage popoverImage = test::snapshot(*popover);
    const QColor backdrop = popover->palette().color(QPalette::Window);
    // Compares the first 12 columns at the row's left side one by one, without tolerance. rgb()
    // ignores alpha, and the fatal check stops at the first wrong pixel instead of reporting
    // hundreds.
    for (int y = padding.top(); y <= padding.bottom(); ++y)
        for (int x = padding.left(); x < padding.left() + 12; ++x)
            ASSERT_EQ(popoverImage.pixelColor(x, y).rgb(), backdrop.rgb()) << x << "," << y;

    // A pick closes it and shows in all five fields.
    test::clickCentre(rows->row(2));
    // Rows and options both count from zero, so index 2 is "Option 3".
    EXPECT_EQ(preview.selectedOption.value(), preview.options()[2]);
    EXPECT_FALSE(dropdowns[2]->showPopover.value());
    // popover() gives null once closed, so `popover` and `rows` from above must not be used past
    // this point.
    EXPECT_EQ(dropdowns[2]->popover(), nullptr);
    // The pick was made in the third, yet the sheet dropdowns follow too, since all five show the
    // shared selection.
    for (const auto* dropdown : dropdowns) {
        EXPECT_EQ(dropdown->field()->summaryText()->text(), QStringLiteral("Option 3"));
        EXPECT_EQ(dropdown->field()->summaryText()->palette().color(QPalette::WindowText),
                  Color::textPrimary().resolved());
    }

    // The sheet of the first: the search and "Close" over the options, the chosen one on blue.
    test::clickCentre(dropdowns[0]->field());
    ASSERT_TRUE(dropdowns[0]->showSheet.value());
    auto* sheet = qobject_cast<DropdownSearchSheet*>(dropdowns[0]->sheet());
    ASSERT_NE(sheet, nullptr);
    // The wait and the saved picture use the window around the sheet, while the height and the row
    // colours are taken from the sheet itself.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->window()));
    EXPECT_EQ(sheet->height(), 350);
    EXPECT_EQ(sheet->searchBar()->field()->placeholderText(), QStringLiteral("Search.."));
    EXPECT_EQ(sheet->closeButton()->text(), QStringLiteral("Close"));
    auto* sheetRows = sheet->list()->findChild<DropdownListRows*>();
    ASSERT_NE(sheetRows, nullptr);
    EXPECT_EQ(sheetRows->rowCount(), 10);
    // The mark comes from the pick made earlier in the popover; nothing has been chosen in this
    // sheet.
    EXPECT_TRUE(sheetRows->row(2)->isMarked());
    const QImage sheetImage = test::snapshot(*sheet);
    EXPECT_TRUE(test::containsColor(sheetImage, SystemColor::blue().resolved(), placeIn(*sheet, sheetRows->row(2)), 12));
    keep(test::snapshot(*sheet->window()), "QuarnDropdownPreview-sheet");
    // Closing leaves the selection alone: the check near the end of this test still finds "Option
    // 3".
    test::clickCentre(sheet->closeButton());
    EXPECT_FALSE(dropdowns[0]->showSheet.value());

    // The fifth has a symbol button after each option that prints the option's title.
    test::clickCentre(dropdowns[4]->field());
    ASSERT_NE(dropdowns[4]->popover(), nullptr);
    auto* actionRows = dropdowns[4]->popover()->findChild<DropdownListRows*>();
    // Row 6 is "Option 7", the title expected in the output below.
    auto* action = actionRows->row(6)->findChild<AssetButton*>();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(symbolName(*action->asset()), QStringLiteral("minus.circle"));
    ::testing::internal::CaptureStdout();
    action->click();
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Option 7\n");
    EXPECT_EQ(preview.selectedOption.value(), preview.options()[2]) << "the symbol button picks nothing";
    // The symbol button is not a pick that would close the list, so the test closes the popover
    // through its binding before the preview is destroyed.
    dropdowns[4]->showPopover.set(false);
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
    // The tint is not one colour with two variants but two different ones: orange in its dark
    // value, and the kit's gray in its light value.
    const QColor tint = GetParam() == Scheme::dark ? SystemColor::orange().dark() : Color::appGray().light();
    const QColor background = preview.palette().color(QPalette::Window);
    // The same square is used before and after the clicks, so the picture must not move when the
    // selection changes.
    const QRect image = buttons[0]->image()->geometry().translated(buttons[0]->mapTo(&preview, QPoint()));
    // For a picture 20 wide the radius is 10, and the gap is sampled 10 * 65 / 100 = 6 pixels to
    // the right of the centre.
    test::expectRadioPicture(before.image, image, false, tint, background);

    test::clickCentre(buttons[0]);
    EXPECT_TRUE(preview.isSelected.value());
    EXPECT_TRUE(buttons[0]->isSelected());
    test::expectRadioPicture(test::snapshot(preview), image, true, tint, background);
    test::clickCentre(buttons[0]);
    // A second click clears the selection, so this single button works as a toggle.
    EXPECT_FALSE(preview.isSelected.value());
}

TEST_P(ControlPreviewScreenshot, SearchBarPreview)
{
    QuarnSearchBarPreview preview;
    // Only the picture is kept here; the checks below look at widgets and not at pixels.
    shoot(preview, "QuarnSearchBarPreview", {400, 120});
    const QList<QuarnSearchBar*> bars = preview.findChildren<QuarnSearchBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]->field()->placeholderText(), QStringLiteral("Search Time Zone"));
    ASSERT_NE(bars[0]->searchIcon(), nullptr);
    EXPECT_TRUE(labelTexts(preview).contains(QStringLiteral("QuarnSearchBar")));
    // The keys go straight to the line edit, and the query follows without Return being pressed.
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
    // Compared letter by letter with the demo's own text, so a change of spelling there has to be
    // made here too.
    EXPECT_EQ(fields[1]->lineInput()->text(), QStringLiteral("Serial NUmber of MAc"));
    EXPECT_EQ(fields[2]->lineInput()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(fields[2]->infoButton()->isVisible());
    EXPECT_EQ(fields[3]->errorLine()->text(), QStringLiteral("Invalid email format"));
    // The error line and the required "*", in red, at 4.5:1 or more as drawn.
    EXPECT_GE(test::contrastAsDrawn(shot.image, placeIn(preview, fields[3]->errorLine())), 4.5);
    EXPECT_GE(test::contrastAsDrawn(shot.image, placeIn(preview, fields[3]->caption()->requiredMark())), 4.5);
    // The multiline field is edited in editor(), where the fields above use lineInput().
    EXPECT_TRUE(fields[4]->editor()->isVisible());
    const QStringList texts = labelTexts(preview);
    for (const char* caption : {"QuarnTextField", "Normal Field", "Diabled Field with Text", "Secure Field (with toggle)",
                                "Field with Error", "Multiline Field"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(caption))) << caption;
    // geometry() is relative to the parent, so the box is shifted by its parent's offset within
    // the preview.
    const QRect errorBox = fields[3]->lineBox()->geometry().translated(
        fields[3]->lineBox()->parentWidget()->mapTo(&preview, QPoint()));
    EXPECT_TRUE(test::containsColor(shot.image, Color::appRed().resolved(), errorBox, 40));
}

// Runs the seven tests above once per scheme, 14 runs in all, with schemeName supplying the suffix
// of each test's name.
INSTANTIATE_TEST_SUITE_P(Schemes, ControlPreviewScreenshot, ::testing::Values(Scheme::light, Scheme::dark),
                         test::schemeName);

} // namespace
} // namespace quarn::kit
