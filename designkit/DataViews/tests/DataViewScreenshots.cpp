// Pictures of the file browser and of each kind of preview, written to
// <build>/screenshots/designkit/; each test checks what its picture shows.

#include "designkit/DataViews/FileBrowser/FileSystemView.h"
#include "designkit/DataViews/KitSymbol.h"
#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"
#include "designkit/DataViews/Preview/QuarnQuickLookPanel.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/DataViews/tests/FileBrowserTestSupport.h"
#include "designkit/DataViews/tests/PreviewTestSupport.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <gtest/gtest.h>

#include <fstream>

namespace quarn::kit {
namespace {

using testing::runUntil;

// Grabs `view` and writes the picture as <name>.png.
QImage shoot(QWidget& view, const std::string& name)
{
    const QImage image = test::snapshot(view);
    const std::filesystem::path folder = std::filesystem::path(QUARN_BINARY_DIR) / "screenshots" / "designkit";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString((folder / (name + ".png")).string()))) << name;
    return image;
}

// How many pixels of `area` of `image` lie within 16 of `color` in every channel.
int pixelsLike(const QImage& image, QColor color, QRect area = {})
{
    // A null area stands for the whole picture. Anything else is cut to the picture first, so
    // pixelColor is never asked for a point outside it, and an area wholly outside counts 0.
    area = area.isNull() ? image.rect() : area.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += std::abs(pixel.red() - color.red()) < 16 && std::abs(pixel.green() - color.green()) < 16 &&
                     std::abs(pixel.blue() - color.blue()) < 16;
        }
    return count;
}

// `rect` of `child` in the picture of its ancestor `shot`, in device pixels.
QRect inShot(const QWidget& child, const QWidget& shot, const QImage& image, QRect rect = {})
{
    rect = rect.isNull() ? child.rect() : rect;
    // The picture may hold more pixels than the widget has units: 1520 pixels for a width of 760
    // make the ratio 2, and a 100 by 20 rectangle at (10, 30) becomes 200 by 40 at (20, 60).
    const qreal ratio = qreal(image.width()) / shot.width();
    const QRect logical(child.mapTo(&shot, rect.topLeft()), rect.size());
    return QRect((QRectF(logical).topLeft() * ratio).toPoint(), (QSizeF(logical.size()) * ratio).toSize());
}

TEST(DataViewScreenshot, FileBrowser)
{
    test::registerKitFonts();
    quarn::testing::TemporaryDirectory root;
    std::filesystem::create_directories(root / "Evidence" / "Photos");
    std::ofstream(root / "Evidence" / "report.pdf") << std::string(3000, 'p');
    std::ofstream(root / "Evidence" / "notes.txt") << "seen";
    std::ofstream(root / "case.json") << "{}";
    FileSystemViewModel model(root.path().string());
    FileSystemView view(model);
    test::showWindow(view, QSize(760, 260));
    // Expanding the folder starts a disk read, so the wait must come before anything that counts
    // on the child rows.
    model.toggleExpansion(model.items()[0]->id);
    ASSERT_TRUE(testing::finishDiskReads(model));
    // items() holds the top level alone: this is its second entry, although it is row 4 in the
    // table once Evidence is open.
    model.setSelectedItemID(model.items()[1]->id); // case.json, the last row

    const QImage image = shoot(view, "file-browser");
    const QAbstractItemModel& rows = *view.table()->model();
    QStringList titles;
    for (int column = 0; column < rows.columnCount(); ++column)
        titles << rows.headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Name", "Date Modified", "Size", "Kind"}));
    QStringList names;
    for (int row = 0; row < rows.rowCount(); ++row)
        names << rows.index(row, 0).data().toString() + " " + rows.index(row, 3).data().toString();
    EXPECT_EQ(names, (QStringList{"Evidence Folder", "Photos Folder", "notes.txt Text", "report.pdf PDF",
                                  "case.json JSON"}));
    EXPECT_EQ(rows.index(3, 2).data().toString(), "3 KB");

    // Folder icons yellow, file icons blue, each in its row; the child rows sit further right.
    auto* table = view.table();
    const auto iconArea = [&](int row) {
        // visualRect is in viewport coordinates, which leave out the header, so the mapping starts
        // from the viewport and not the table. The first 100 units of the name cell take in the
        // indent and the icon.
        const QRect cell = table->visualRect(rows.index(row, 0));
        return inShot(*table->viewport(), view, image, QRect(cell.left(), cell.top(), 100, cell.height()));
    };
    const QColor yellow = SystemColor::yellow().resolved();
    const QColor blue = SystemColor::blue().resolved();
    EXPECT_GT(pixelsLike(image, yellow, iconArea(0)), 20);
    EXPECT_GT(pixelsLike(image, yellow, iconArea(1)), 20);
    EXPECT_GT(pixelsLike(image, blue, iconArea(2)), 20);
    EXPECT_EQ(pixelsLike(image, yellow, iconArea(2)), 0);
    EXPECT_GT(view.chevronRect(1).left(), view.chevronRect(0).left());
    // The selected row is drawn in the selection colour, the others not.
    const QColor highlight = table->palette().color(QPalette::Active, QPalette::Highlight);
    const auto rowArea = [&](int row) {
        return inShot(*table->viewport(), view, image, table->visualRect(rows.index(row, 3)));
    };
    // Over half the cell is enough, since the text covers part of the highlight; row 3 next to it
    // must have none.
    EXPECT_GT(pixelsLike(image, highlight, rowArea(4)), rowArea(4).width() * rowArea(4).height() / 2);
    EXPECT_EQ(pixelsLike(image, highlight, rowArea(3)), 0);
}

// The preview panel on show, with one file of each kind.
class PreviewScreenshot : public testing::EvidenceFiles {
protected:
    // Adds two files of known colours to those of the base fixture; notes.txt and blob.bin, opened
    // by later tests, aren't written here. The panel must be on show for visiblePage to find a
    // page.
    PreviewScreenshot()
    {
        test::registerKitFonts();
        testing::writeFile(evidence / "halves.png", testing::pngBytes(Qt::red, Qt::blue));
        testing::writeFile(evidence / "page.pdf", testing::pdfBytes());
        test::showWindow(panel, QSize(400, 300));
    }

    // Shows `file` (none: nothing selected) and waits until the panel settles.
    QImage show(std::optional<std::filesystem::path> file, const std::string& name)
    {
        model.set({std::move(file)});
        // Settling takes several steps: the copy into the cache must end, then the preview must
        // show that very cached file or, with no cached file, the empty page must be up. A picture
        // taken earlier could still show the previous page. If the wait fails, the test is marked
        // failed under the picture's name and the picture is taken anyway.
        EXPECT_TRUE(runUntil([&] {
            const QuickLookCacheState& state = panel.cacheManager().state().value();
            if (state.isCopyingFile)
                return false;
            return state.cachedFileURL ? panel.previewView()->shownURL() == state.cachedFileURL
                                       : panel.currentPage() == panel.emptyPage();
        })) << name;
        return shoot(panel, name);
    }

    QWidget* visiblePage() const
    {
        // Direct children alone, so that a part inside a page, such as an editor's viewport, isn't
        // taken for the page. With none visible, the null result passes through the callers'
        // qobject_cast and fails their assertions.
        for (auto* child : panel.previewView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                return child;
        return nullptr;
    }

    // Declared before panel, which is given it at construction and is destroyed first.
    Binding<QuarnQuickLookPanelModel> model;
    QuarnQuickLookPanel panel{model, 400, 300, output.path(), FileCacheService()};
};

TEST_F(PreviewScreenshot, Picture)
{
    const QImage image = show(evidence / "halves.png", "preview-png");
    ASSERT_EQ(panel.currentPage(), panel.previewPage());
    const auto* picture = qobject_cast<QLabel*>(visiblePage());
    ASSERT_TRUE(picture && !picture->pixmap().isNull());
    // Drawn at its own size, left half red and right half blue, around the centre.
    const QPoint centre = image.rect().center();
    const qreal ratio = panel.devicePixelRatioF();
    // Counts are in device pixels, so 20 by 20 units grow with the square of the ratio: 400 pixels
    // at ratio 1, 1600 at 2.
    EXPECT_GE(pixelsLike(image, Qt::red), 20 * 20 * ratio * ratio);
    EXPECT_GE(pixelsLike(image, Qt::blue), 20 * 20 * ratio * ratio);
    // A patch of 4 by 4 must match in all 16 pixels. At ratio 1 the two patches cover 12 to 15
    // pixels on either side of the centre, so swapped halves would fail.
    EXPECT_EQ(pixelsLike(image, Qt::red, QRect(centre.x() - int(15 * ratio), centre.y(), 4, 4)), 16);
    EXPECT_EQ(pixelsLike(image, Qt::blue, QRect(centre.x() + int(12 * ratio), centre.y(), 4, 4)), 16);
}

TEST_F(PreviewScreenshot, PdfPage)
{
    const QImage image = show(evidence / "page.pdf", "preview-pdf");
    const auto* picture = qobject_cast<QLabel*>(visiblePage());
    ASSERT_TRUE(picture && !picture->pixmap().isNull());
    EXPECT_EQ(panel.previewView()->shownContent()->kind, PreviewContent::Kind::image);
    // The page's red upper half above its white lower half.
    const QRect page = inShot(*picture, panel, image, QRect(picture->rect().center() - QPoint(20, 60), QSize(40, 120)));
    // Compares the top and bottom quarters of a strip 40 wide and 120 high around the middle,
    // leaving out the half between them so that the exact place of the colour edge doesn't matter.
    const QRect upper(page.topLeft(), QSize(page.width(), page.height() / 4));
    const QRect lower(page.bottomLeft() - QPoint(0, page.height() / 4), QSize(page.width(), page.height() / 4));
    EXPECT_GT(pixelsLike(image, Qt::red, upper), upper.width() * upper.height() / 2);
    EXPECT_GT(pixelsLike(image, Qt::white, lower), lower.width() * lower.height() / 2);
    EXPECT_EQ(pixelsLike(image, Qt::red, lower), 0);
}

TEST_F(PreviewScreenshot, Text)
{
    const QImage image = show(evidence / "notes.txt", "preview-text");
    const auto* text = qobject_cast<QPlainTextEdit*>(visiblePage());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), "hello");
    EXPECT_TRUE(text->isReadOnly());
    // The word is drawn in the text colour at the top left of the editor.
    const QRect firstLine = inShot(*text->viewport(), panel, image, QRect(0, 0, 80, 24));
    // The text check above would pass with nothing painted; this counts pixels of the text colour
    // in the corner where the first line starts.
    EXPECT_GT(pixelsLike(image, text->palette().color(QPalette::Text), firstLine), 10);
    EXPECT_EQ(pixelsLike(image, Qt::red), 0);
}

TEST_F(PreviewScreenshot, InformationCard)
{
    const QImage image = show(evidence / "blob.bin", "preview-information-card");
    const auto* card = qobject_cast<QLabel*>(visiblePage());
    ASSERT_TRUE(card);
    // Name, upper-case extension and size, one to a line. Pictures use a QLabel as well, so the
    // null pixmap is what tells the card from a picture.
    EXPECT_EQ(card->text(), "blob.bin\nBIN\n4 bytes");
    EXPECT_TRUE(card->pixmap().isNull());
    const QRect lines = inShot(*card, panel, image, QRect(card->rect().center() - QPoint(60, 30), QSize(120, 60)));
    EXPECT_GT(pixelsLike(image, card->palette().color(QPalette::WindowText), lines), 20);
}

TEST_F(PreviewScreenshot, NoPreviewAvailable)
{
    const QImage image = show(std::nullopt, "preview-none");
    ASSERT_EQ(panel.currentPage(), panel.emptyPage());
    const auto* caption = panel.emptyPage()->findChild<QLabel*>(QStringLiteral("caption"));
    ASSERT_TRUE(caption && caption->isVisible());
    EXPECT_EQ(caption->text(), "No preview available");
    // The crossed-out eye above the caption, both in the secondary text colour.
    const QColor secondary = Color::textSecondary().resolved();
    // Negative y lies above the caption: the strip begins 60 units up and is 56 high, so it ends 4
    // short of the caption and can't count the caption's own pixels.
    const QRect above = inShot(*caption, panel, image, QRect(0, -60, caption->width(), 56));
    EXPECT_GT(pixelsLike(image, secondary, above), 40);
    EXPECT_GT(pixelsLike(image, secondary, inShot(*caption, panel, image)), 20);
}

} // namespace
} // namespace quarn::kit
