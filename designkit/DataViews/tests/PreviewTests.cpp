#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"
#include "designkit/DataViews/Preview/QLPreviewViewWrapper.h"
#include "designkit/DataViews/tests/PreviewTestSupport.h"
#include "testing/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

namespace quarn::kit {
namespace {

using quarn::testing::TemporaryDirectory;
using Kind = PreviewContent::Kind;

// One file of each kind the previewer tells apart.
class PreviewFiles : public ::testing::Test {
protected:
    PreviewFiles()
    {
        testing::writeFile(folder / "green.png", testing::pngBytes(Qt::green, Qt::green));
        const QByteArray whole = testing::pngBytes(Qt::green, Qt::green);
        testing::writeFile(folder / "truncated.png", whole.left(whole.size() / 2));
        testing::writeFile(folder / "page.pdf", testing::pdfBytes());
        testing::writeFile(folder / "fake.pdf", "this is no PDF at all");
        testing::writeFile(folder / "drawing.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#0000ff"/></svg>)");
        testing::writeFile(folder / "notes.txt", "first line\nsecond line\n");
        testing::writeFile(folder / "blob.bin", QByteArray("\x7f" "ELF\0\0\1\2", 8));
        testing::writeFile(folder / "big.txt", QByteArray(PreviewContent::textLimit * 2, 'a'));
    }

    TemporaryDirectory folder;
};

TEST_F(PreviewFiles, EachKindDecodesToItsPreviewOrTheInformationCard)
{
    const struct {
        const char* name;
        Kind kind;
        QColor centre; // for pictures: the colour at the centre (invalid: not checked)
    } cases[] = {
        {"green.png", Kind::image, QColor(Qt::green)},
        {"drawing.svg", Kind::image, QColor(Qt::blue)},
        {"page.pdf", Kind::image, QColor()},
        {"notes.txt", Kind::text, QColor()},
        {"blob.bin", Kind::informationCard, QColor()},
        {"truncated.png", Kind::informationCard, QColor()},
        {"fake.pdf", Kind::informationCard, QColor()},
        {"missing.png", Kind::informationCard, QColor()},
    };
    for (const auto& each : cases) {
        const auto content = PreviewContent::load(folder / each.name, QSize(200, 200));
        EXPECT_EQ(content.kind, each.kind) << each.name;
        EXPECT_EQ(content.name, each.name);
        if (each.centre.isValid()) {
            ASSERT_FALSE(content.image.isNull()) << each.name;
            EXPECT_EQ(content.image.pixelColor(content.image.rect().center()).rgb(), each.centre.rgb()) << each.name;
        }
    }
    const auto page = PreviewContent::load(folder / "page.pdf", QSize(200, 200));
    EXPECT_LE(page.image.width(), 200);
    EXPECT_EQ(page.image.pixelColor(page.image.width() / 2, page.image.height() / 4).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(PreviewContent::load(folder / "notes.txt", QSize(10, 10)).text, "first line\nsecond line\n");
    const auto binary = PreviewContent::load(folder / "blob.bin", QSize(10, 10));
    EXPECT_EQ(binary.size, 8);
    EXPECT_EQ(binary.kindText, "BIN");
}

TEST_F(PreviewFiles, TextIsCutAtTheLimit)
{
    const auto content = PreviewContent::load(folder / "big.txt", QSize(10, 10));
    EXPECT_EQ(content.kind, Kind::text);
    EXPECT_EQ(content.text.size(), PreviewContent::textLimit);
    EXPECT_TRUE(content.textTruncated);
}

TEST_F(PreviewFiles, ContainerShowsTheNewestRequestOnly)
{
    std::promise<void> releaseSlow;
    std::shared_future<void> slow = releaseSlow.get_future().share();
    QLPreviewViewContainer container(nullptr, [&, slow](const std::filesystem::path& file, QSize bounds) {
        if (file.filename() == "green.png")
            slow.wait(); // an earlier copy that finishes late
        return PreviewContent::load(file, bounds);
    });
    QSignalSpy shown(&container, &QLPreviewViewContainer::previewShown);

    container.updatePreview(folder / "green.png");
    container.updatePreview(folder / "notes.txt");
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(container.shownURL(), folder / "notes.txt");

    releaseSlow.set_value();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(container.shownURL(), folder / "notes.txt") << "the late earlier result is dropped";
    EXPECT_EQ(shown.count(), 1);

    // A missing file keeps what is on show; the same URL twice does nothing.
    container.updatePreview(folder / "missing.txt");
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(container.shownURL(), folder / "notes.txt");
    container.updatePreview(folder / "blob.bin");
    ASSERT_TRUE(shown.wait(5000));
    container.updatePreview(folder / "blob.bin");
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 2);
    EXPECT_EQ(container.shownContent()->kind, Kind::informationCard);
}

// Work under way finishes and delivers its results.
void finishDecoding()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// The wrapper asks its container for the bound file at once and on every
// change; the container tells repeated and stale requests apart.
TEST_F(PreviewFiles, TheWrapperFollowsItsBindingAndRepeatsNoRequest)
{
    std::atomic<int> loads{0};
    Binding<std::optional<std::filesystem::path>> url(folder / "notes.txt");
    QLPreviewViewWrapper wrapper(url, nullptr, [&](const std::filesystem::path& file, QSize bounds) {
        ++loads;
        return PreviewContent::load(file, bounds);
    });
    const QLPreviewViewContainer& container = *wrapper.container();
    QSignalSpy shown(&container, &QLPreviewViewContainer::previewShown);
    ASSERT_TRUE(shown.wait(5000)) << "the bound file is asked for at once";
    ASSERT_TRUE(container.previewItem());
    EXPECT_EQ(container.previewItem()->previewItemURL, folder / "notes.txt");
    EXPECT_EQ(container.previewItem()->previewItemTitle, "notes.txt");
    EXPECT_FALSE(QLPreviewViewWrapper::PreviewItem(folder / "notes.txt").previewItemTitle) << "no title by default";

    // Another refresh with the same URL does nothing, not even a refresh.
    emit url.changed();
    finishDecoding();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(shown.count(), 1);

    // A, then absent, then A again: the last request runs again in full.
    url.set(std::nullopt);
    finishDecoding();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(container.shownURL(), folder / "notes.txt") << "an absent file leaves what is on show";
    url.set(folder / "notes.txt");
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(container.previewItem()->previewItemTitle, "notes.txt");

    url.set(folder / "blob.bin");
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(container.previewItem()->previewItemURL, folder / "blob.bin");
    EXPECT_EQ(container.previewItem()->previewItemTitle, "blob.bin");
}

TEST_F(PreviewFiles, APictureIsFittedAgainWhenTheContainerIsResized)
{
    QLPreviewViewContainer container;
    container.resize(200, 100);
    container.show();
    QSignalSpy shown(&container, &QLPreviewViewContainer::previewShown);
    container.updatePreview(folder / "drawing.svg"); // a square drawing, drawn to fit
    ASSERT_TRUE(shown.wait(5000));
    const qreal ratio = container.devicePixelRatioF();
    EXPECT_EQ(container.shownContent()->image.size(), QSize(100, 100) * ratio);

    container.resize(400, 300);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(container.shownContent()->image.size(), QSize(300, 300) * ratio);
    const QLabel* picture = nullptr;
    for (const QLabel* label : container.findChildren<QLabel*>())
        picture = label->isVisible() ? label : picture;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixmap().size(), QSize(300, 300) * ratio);
    EXPECT_EQ(container.shownURL(), folder / "drawing.svg");
}

} // namespace
} // namespace quarn::kit
