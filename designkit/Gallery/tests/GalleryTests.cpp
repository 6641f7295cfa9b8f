/*
 * Builds the real ContentView and checks it as a user meets it: the order and spacing of its
 * demos, scrolling and stretching, the keyboard focus, the labels and the rendered picture. Tests
 * reach an item either by its place in items() or by its type through demo(). The lists
 * expectedItems and keyTexts and the index of the padded frame follow the page's order, so a demo
 * added or moved there has to be added or moved here too. GalleryWindow shows the gallery at a
 * size each test picks, small to force scrolling or taken from the page's size hint to show
 * everything. DemoStates copies the demos' state so that it can be compared before and after an
 * interaction.
 */
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/QuarnDatePicker.h"
#include "designkit/Controls/QuarnRadioButton.h"
#include "designkit/Feedback/ProgressViews.h"
#include "designkit/Feedback/QuarnHud.h"
#include "designkit/Feedback/QuarnInputAlertViewPreview.h"
#include "designkit/Feedback/QuarnToast.h"
#include "designkit/Gallery/ContentView.h"
#include "designkit/Previews/ColorsPreview.h"
#include "designkit/Previews/FontsPreview.h"
#include "designkit/Previews/QuarnAssetPreview.h"
#include "designkit/Previews/QuarnBrowseFieldPreview.h"
#include "designkit/Previews/QuarnButtonPreview.h"
#include "designkit/Previews/QuarnDatePickerPreview.h"
#include "designkit/Previews/QuarnDropdownPreview.h"
#include "designkit/Previews/QuarnRadioButtonPreview.h"
#include "designkit/Previews/QuarnSearchBarPreview.h"
#include "designkit/Previews/QuarnTextFieldPreview.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// A plain function per type, so that its address fits the table below. The cast also accepts a
// subclass of Demo, and gives false for null.
template <class Demo>
bool is(QWidget* item)
{
    return dynamic_cast<Demo*>(item) != nullptr;
}

// What each item of the page must be, top to bottom.
const std::vector<std::pair<const char*, bool (*)(QWidget*)>> expectedItems{
    {"FontsPreview", is<FontsPreview>},
    {"ColorsPreview", is<ColorsPreview>},
    {"QuarnRadioButtonPreview", is<QuarnRadioButtonPreview>},
    {"QuarnAssetPreview", is<QuarnAssetPreview>},
    {"QuarnBrowseFieldPreview", is<QuarnBrowseFieldPreview>},
    {"QuarnButtonPreview", is<QuarnButtonPreview>},
    {"QuarnDropdownPreview", is<QuarnDropdownPreview>},
    {"QuarnSearchBarPreview", is<QuarnSearchBarPreview>},
    {"QuarnTextFieldPreview", is<QuarnTextFieldPreview>},
    {"QuarnProgressBar", is<QuarnProgressBar>},
    {"QuarnDatePickerPreview", is<QuarnDatePickerPreview>},
    {"padded QuarnInputAlertViewPreview",
     [](QWidget* item) { return item->findChild<QuarnInputAlertViewPreview*>() != nullptr; }},
    {"ToastPreview", is<ToastPreview>},
    {"QuarnHudPreview", is<QuarnHudPreview>},
};

// Finds the first item of the given type. Only the items themselves are looked at, not their
// children, so the input prompt's demo inside its frame is not found this way; inputAlertPreview()
// gives that one.
template <class Demo>
Demo* demo(const ContentView& gallery)
{
    for (QWidget* item : gallery.items())
        if (auto* found = dynamic_cast<Demo*>(item))
            return found;
    // Records the failure without ending the test, so the report names the cause before the caller
    // gets null.
    ADD_FAILURE() << "the gallery has no such demo";
    return nullptr;
}

// The gallery alone in its window.
struct GalleryWindow {
    // The gallery is a member and so already built when this body runs, though it is declared
    // further down.
    explicit GalleryWindow(QSize size) { test::showWindow(gallery, size); }

    QWidget* page() const { return gallery.widget(); }
    // The widget must lie somewhere below the page, as mapTo() needs an ancestor. The result does
    // not depend on how far the page is scrolled.
    QRect onPage(const QWidget* widget) const { return QRect(widget->mapTo(page(), QPoint()), widget->size()); }

    ContentView gallery;
};

TEST(Gallery, ShowsTheDemosInOrderTwentyPointsApartAndCentred)
{
    GalleryWindow window({1100, 700});
    const QList<QWidget*>& items = window.gallery.items();
    // Stops the test when the counts differ, which keeps the index below within both lists.
    ASSERT_EQ(items.size(), static_cast<qsizetype>(expectedItems.size()));
    for (std::size_t index = 0; index < expectedItems.size(); ++index) {
        const auto& [name, matches] = expectedItems[index];
        EXPECT_TRUE(matches(items[static_cast<qsizetype>(index)])) << "item " << index + 1 << " should be " << name;
    }

    EXPECT_EQ(items.front()->y(), 0);
    // geometry().bottom() is the last row inside the item. An item at 0 with a height of 100 has
    // its bottom at 99, so the next one must start at 99 + 1 + 20 = 120. Comparing y() works
    // because the items share the page as their parent.
    for (qsizetype index = 1; index < items.size(); ++index)
        EXPECT_EQ(items[index]->y() - (items[index - 1]->geometry().bottom() + 1), ContentView::itemSpacing)
            << "between items " << index << " and " << index + 1;
    // Holds for stretched items too, as they lie between equal stretches. One pixel is allowed for
    // rounding when widths are odd.
    for (QWidget* item : items)
        EXPECT_LE(std::abs(item->geometry().center().x() - window.page()->rect().center().x()), 1)
            << item->metaObject()->className() << " is not centred";
}

TEST(Gallery, OnlyTheInputPromptDemoIsPadded)
{
    GalleryWindow window({1100, 700});
    // Counted from 0: the twelfth item of the page.
    QWidget* frame = window.gallery.items()[11];
    const int padding = Metrics::defaultPadding;
    // The demo fills its frame but for the padding on each side. With a padding of 10, a frame of
    // 300 by 200 leaves it 280 by 180 at (10, 10).
    EXPECT_EQ(window.gallery.inputAlertPreview()->geometry(), frame->rect().adjusted(padding, padding, -padding, -padding));
    for (QWidget* item : window.gallery.items()) {
        if (item != frame) {
            EXPECT_EQ(item->parentWidget(), window.page()) << "only the input prompt's demo sits in a frame";
        }
    }
}

TEST(Gallery, ScrollsVerticallyWhenTallerThanItsWindow)
{
    GalleryWindow window({1100, 600});
    QScrollBar* bar = window.gallery.verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    // The range is what does not fit: a page 2000 high in a viewport of 600 scrolls by up to 1400.
    EXPECT_EQ(bar->maximum(), window.page()->height() - window.gallery.viewport()->height());
    EXPECT_FALSE(window.gallery.horizontalScrollBar()->isVisible());

    QWidget* last = window.gallery.items().back();
    // Before scrolling, the last item must lie wholly outside the viewport; otherwise finding it
    // inside afterwards would prove nothing.
    EXPECT_FALSE(window.gallery.viewport()->rect().intersects(QRect(last->mapTo(window.gallery.viewport(), QPoint()), last->size())));
    bar->setValue(bar->maximum());
    // Mapped again, since scrolling has moved the page under the viewport.
    const QRect lastOnScreen(last->mapTo(window.gallery.viewport(), QPoint()), last->size());
    EXPECT_TRUE(window.gallery.viewport()->rect().contains(lastOnScreen));
}

TEST(Gallery, StretchesToItsWindowWhenShorter)
{
    // Never shown; it only tells how large the page wants to be.
    ContentView probe;
    const QSize content = probe.widget()->sizeHint();
    const QSize window(content.width() + 300, content.height() + 200);
    GalleryWindow tall(window);
    EXPECT_EQ(tall.gallery.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(tall.gallery.verticalScrollBar()->isVisible());
    // Equal sizes mean that neither a frame nor a scroll bar takes room from the page.
    EXPECT_EQ(tall.gallery.viewport()->size(), window);
    EXPECT_EQ(tall.page()->size(), window);
    // The 200 spare pixels of height go below the demos and are not spread between them.
    EXPECT_EQ(tall.gallery.items().front()->y(), 0) << "the demos start at the top";
}

// The demos' own state, gathered to see which one an interaction changed.
struct DemoStates {
    bool radioSelected;
    std::optional<DropdownOption> dropdownChoice;
    QString query;
    QuarnDatePickerModel date;
    QuarnDatePickerModel errorDate;
    QStringList fieldTexts;
    QStringList browsedPaths;

    // Reads the current values out of the bindings, so a result keeps its state while the demos go
    // on changing.
    static DemoStates of(const ContentView& gallery)
    {
        const auto* fields = demo<QuarnTextFieldPreview>(gallery);
        const auto* browse = demo<QuarnBrowseFieldPreview>(gallery);
        const auto* dates = demo<QuarnDatePickerPreview>(gallery);
        // The values stand in the order of the members. Some neighbours have the same type, such
        // as the two dates, so swapping them would compile and compare the wrong ones.
        return {demo<QuarnRadioButtonPreview>(gallery)->isSelected.value(),
                demo<QuarnDropdownPreview>(gallery)->selectedOption.value(),
                demo<QuarnSearchBarPreview>(gallery)->query.value(),
                dates->model.value(),
                dates->errorModel.value(),
                {fields->normalField.value().text, fields->disabledField.value().text,
                 fields->secureField.value().text, fields->errorField.value().text,
                 fields->multilineField.value().text},
                {browse->exportModel.value().selectedPath, browse->jsonModel.value().selectedPath,
                 browse->imageModel.value().selectedPath}};
    }
};

TEST(Gallery, InteractingWithOneDemoChangesNoOther)
{
    GalleryWindow window({1100, 700});
    ContentView& gallery = window.gallery;
    const DemoStates start = DemoStates::of(gallery);
    // The interactions rely on this start: the radio button is on, so clicking it must turn it
    // off, and the query is empty, so it must end as exactly the typed word.
    EXPECT_TRUE(start.radioSelected) << "the radio button's demo starts selected";
    EXPECT_TRUE(start.query.isEmpty());
    EXPECT_EQ(start.dropdownChoice, std::nullopt) << "the dropdown's demo starts with nothing chosen";

    // Each interaction, and the one piece of state it may change.
    struct Interaction {
        const char* name;
        std::function<void()> act;
        // Copies the one field the interaction may change from the second state into the first.
        // The rest of the first state stays as it was before the interaction.
        std::function<void(DemoStates&, const DemoStates&)> expectedChange;
    };
    const std::vector<Interaction> interactions{
        {"select the radio button",
         [&] {
             QuarnRadioButton* radio = demo<QuarnRadioButtonPreview>(gallery)->radioButton();
             // Most of the page lies outside a window 700 high, so the control is scrolled into
             // view before it is clicked.
             gallery.ensureWidgetVisible(radio);
             test::clickCentre(radio);
         },
         [](DemoStates& expected, const DemoStates& now) { expected.radioSelected = now.radioSelected; }},
        {"type a query",
         [&] {
             auto* field = demo<QuarnSearchBarPreview>(gallery)->findChild<QLineEdit*>();
             gallery.ensureWidgetVisible(field);
             // The keys are meant for a field that holds the focus, as it would when a user types.
             field->setFocus();
             QTest::keyClicks(field, QStringLiteral("Berlin"));
         },
         [](DemoStates& expected, const DemoStates& now) { expected.query = now.query; }},
        {"pick a date",
         [&] {
             // The first picker in the demo. The check of errorDate below makes sure that the one
             // with an error keeps its date.
             QuarnDatePicker* picker = demo<QuarnDatePickerPreview>(gallery)->findChild<QuarnDatePicker*>();
             gallery.ensureWidgetVisible(picker);
             test::clickCentre(picker->box());
         },
         [](DemoStates& expected, const DemoStates& now) { expected.date = now.date; }},
    };

    for (const Interaction& interaction : interactions) {
        // Adds the interaction's name to any failure reported in this round.
        SCOPED_TRACE(interaction.name);
        const DemoStates before = DemoStates::of(gallery);
        interaction.act();
        const DemoStates after = DemoStates::of(gallery);
        DemoStates expected = before;
        // After typing, for example, expected holds the new query and otherwise the values from
        // before. Had the typing also moved the date, the comparison of the dates would fail.
        interaction.expectedChange(expected, after);
        EXPECT_EQ(expected.radioSelected, after.radioSelected);
        EXPECT_EQ(expected.dropdownChoice, after.dropdownChoice);
        EXPECT_EQ(expected.query, after.query);
        EXPECT_EQ(expected.date, after.date);
        EXPECT_EQ(expected.errorDate, after.errorDate);
        EXPECT_EQ(expected.fieldTexts, after.fieldTexts);
        EXPECT_EQ(expected.browsedPaths, after.browsedPaths);
    }
    const DemoStates end = DemoStates::of(gallery);
    // The loop takes the permitted field from the result itself, so it would also pass if an
    // interaction did nothing. These checks show that each one had its effect.
    EXPECT_FALSE(end.radioSelected);
    EXPECT_EQ(end.query, QStringLiteral("Berlin"));
    EXPECT_NE(end.date, start.date);
}

// A keyboard user walks the whole gallery with Tab, in a window of a host
// that shows it among its own widgets: every stop shows where the focus is,
// changing the pixels of the focused widget or around it. A kit control
// keeps its own pixels: its ring lies around it.
TEST(Gallery, EveryTabStopShowsWhereTheFocusIs)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // Stands for the host's own widgets and adds a tab stop outside the gallery.
    column->addWidget(new QLineEdit);
    auto* gallery = new ContentView;
    column->addWidget(gallery);
    // The whole page at once, unscrolled.
    test::showWindow(window, gallery->widget()->sizeHint() + QSize(200, 60));
    // The walk does the checking at each stop and returns the stops. The count guards against a
    // chain that ends early and so checks too little.
    EXPECT_GT(test::walkTabChainExpectingTheFocusShown(window).size(), 20u)
        << "the chain is too short to be the gallery's";
}

// A label the kit makes shows its text as it is, never read as markup, since
// a caller may give it text from evidence, files or tools.
TEST(Gallery, EveryLabelShowsItsTextAsPlainText)
{
    ContentView gallery;
    const QList<QLabel*> labels = gallery.findChildren<QLabel*>();
    // Without enough labels the loop below would pass while checking next to nothing.
    ASSERT_GT(labels.size(), 20);
    for (const QLabel* label : labels)
        EXPECT_TRUE(label->text().isEmpty() || label->textFormat() == Qt::PlainText)
            << label->metaObject()->className() << " \"" << label->text().toStdString() << "\"";
}

// The widgets of `root` that show `text`, as a label or a button title.
QList<QWidget*> showing(QWidget* root, const QString& text)
{
    QList<QWidget*> found;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text)
            found << label;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->text() == text)
            found << button;
    return found;
}

using test::Scheme;
using GalleryScreenshot = test::SchemeTest;

// The whole page at once: each demo's key text inside its own item, the
// items in order down the picture, and the kit's background between them.
TEST_P(GalleryScreenshot, ShowsEveryDemoInOrderOnTheKitBackground)
{
    ContentView probe;
    // The page's full height, so nothing has to be scrolled to get into the picture, with 200 more
    // in width.
    GalleryWindow window(probe.widget()->sizeHint() + QSize(200, 0));
    const QImage shot = test::snapshot(window.gallery);
    // Positions of widgets are in logical pixels, those in the picture in device pixels. At a
    // scale of 2, the point (2, 110) is read at (4, 220).
    const double scale = window.gallery.devicePixelRatioF();

    // One text per item, matched by index, so the order has to be that of the page.
    const std::vector<QString> keyTexts{
        QStringLiteral("Hello World!, How are you?"), QStringLiteral("App Colors"),
        QStringLiteral("Log Text Files"),             QStringLiteral("QuarnAsset"),
        QStringLiteral("Print Paths"),                QStringLiteral("QuarnButton"),
        QStringLiteral("QuarnDropDown"),
        QStringLiteral("QuarnSearchBar"),             QStringLiteral("Username"),
        QStringLiteral("1. Case Information"),        QStringLiteral("Custom Date Picker Preview"),
        QStringLiteral("Save Template"),              QStringLiteral("This is a message"),
        QStringLiteral("Deleting something..."),
    };
    const QList<QWidget*>& items = window.gallery.items();
    ASSERT_EQ(keyTexts.size(), static_cast<std::size_t>(items.size()));
    // Below any position on the page, so a first text at the very top still passes the strict
    // comparison.
    int previousTop = -1;
    for (std::size_t index = 0; index < keyTexts.size(); ++index) {
        QWidget* item = items[static_cast<qsizetype>(index)];
        const QList<QWidget*> found = showing(item, keyTexts[index]);
        ASSERT_FALSE(found.isEmpty()) << "item " << index + 1 << " shows no \"" << keyTexts[index].toStdString() << '"';
        const QRect where = window.onPage(found.front());
        EXPECT_TRUE(found.front()->isVisible()) << keyTexts[index].toStdString();
        // The two regions are equal only when no parent clips the widget.
        EXPECT_EQ(found.front()->visibleRegion(), QRegion(found.front()->rect()))
            << keyTexts[index].toStdString() << " is partly hidden";
        // A wrapped label spreads its text over several lines, so the length of the text on one
        // line says nothing about its width.
        if (auto* label = qobject_cast<QLabel*>(found.front()); label && !label->wordWrap()) {
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << keyTexts[index].toStdString() << " is cut";
        }
        EXPECT_GT(where.top(), previousTop) << keyTexts[index].toStdString() << " is out of order";
        EXPECT_TRUE(window.page()->rect().contains(where)) << keyTexts[index].toStdString() << " lies off the page";
        previousTop = where.top();
    }

    const QColor background = Color::appBackground().resolved();
    for (qsizetype index = 1; index < items.size(); ++index) {
        // The middle of the gap above the item: for one at 120 with a spacing of 20, the gap runs
        // from 100 to 120 and is probed at 110.
        const int gapMiddle = items[index]->y() - ContentView::itemSpacing / 2;
        // Close to the left and right edges of the page, so the background is checked across its
        // full width.
        for (const int x : {2, window.page()->width() - 3}) {
            // Read only to name the colour found when the check fails.
            const QColor pixel = shot.pixelColor(static_cast<int>(x * scale), static_cast<int>(gapMiddle * scale));
            EXPECT_TRUE(test::containsColor(shot, background, QRect(QPoint(x, gapMiddle) * scale, QSize(1, 1)), 2))
                << "gap above item " << index + 1 << " at x " << x << " is " << pixel.name().toStdString();
        }
    }

    // The overlays belong to the last demo. Their spinner is looked for in white in both schemes,
    // with a wide tolerance for its smoothed edges.
    for (const QuarnHud* hud : items.back()->findChildren<QuarnHud*>()) {
        const QRect spinner(hud->spinner()->mapTo(&window.gallery, QPoint()), hud->spinner()->size());
        EXPECT_TRUE(test::containsColor(shot, Qt::white, QRect(spinner.topLeft() * scale, spinner.size() * scale), 40))
            << "a loading overlay shows no spinner";
    }

    keepScreenshot(shot, "gallery");
}

// Each scheme gives a run of its own, with a name made by schemeName.
INSTANTIATE_TEST_SUITE_P(Schemes, GalleryScreenshot, ::testing::Values(Scheme::light, Scheme::dark), test::schemeName);

} // namespace
} // namespace quarn::kit
