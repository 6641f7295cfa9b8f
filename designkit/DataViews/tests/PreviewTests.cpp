#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"
#include "designkit/DataViews/Preview/QLPreviewViewWrapper.h"
#include "designkit/DataViews/tests/PreviewTestSupport.h"
#include "designkit/Theme/BoundedText.h"
#include "designkit/tests/ControlTestSupport.h"
#include "testing/ShapedText.h"
#include "testing/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <future>
#include <iostream>
#include <vector>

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
        // Lines of 128 bytes: the byte limit comes before the line limit.
        testing::writeFile(folder / "big.txt", (QByteArray(127, 'a') + '\n').repeated(PreviewContent::textLimit / 64));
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

const QString acute(QChar(0x0301));
const QString ellipsis(QChar(0x2026));

// "Z" under `count` acute accents: one cluster, each mark stacked on the one before.
QString floodOfMarks(int count)
{
    return "Z" + acute.repeated(count);
}

// 85 lines of 1 023 times `character`: a file within the byte limit, and far
// within the line limit unless each of them starts a line.
QString linesOf(QChar character)
{
    return (QString(character).repeated(1023) + "\n").repeated(85);
}

const QString flag = QString::fromUtf8("\U0001F1FA\U0001F1F8");

// About 258 KB of flags in parts of 64 split by `separator`: within the byte
// limit, and a single block unless the separator starts one.
QString flagsSplitBy(QChar separator)
{
    return (flag.repeated(64) + separator).repeated(500);
}

// `text` with each form feed shown as the view shows it.
QString withPageBreakMarks(QString text)
{
    return text.replace(u'\f', PreviewContent::pageBreakMark);
}

// A report of `lines` numbered lines, a form feed starting each page of 60.
QString reportWithPages(int lines)
{
    QString report;
    for (int line = 0; line < lines; ++line)
        report += QString(line % 60 == 59 ? "\f" : "") + QString("Line %1 of the report\n").arg(line);
    return report;
}

struct TextLinesCase {
    const char* name;
    QString file;
    QString shown;
    bool truncated;
};

void PrintTo(const TextLinesCase& textLines, std::ostream* out) { *out << textLines.name; }

class TextPreviewLines : public ::testing::TestWithParam<TextLinesCase> {};

// A text preview holds what the view can show: a block of the view's
// document is cut as a table's cell is, and lines past the limit are left out.
TEST_P(TextPreviewLines, AreCutAsATablesCells)
{
    const TextLinesCase& c = GetParam();
    TemporaryDirectory folder;
    testing::writeFile(folder / "text.txt", c.file.toUtf8());
    const auto content = PreviewContent::load(folder / "text.txt", QSize(10, 10));
    ASSERT_EQ(content.kind, Kind::text);
    EXPECT_EQ(content.text, c.shown);
    EXPECT_EQ(content.textTruncated, c.truncated);
}

INSTANTIATE_TEST_SUITE_P(
    Preview, TextPreviewLines,
    ::testing::Values(
        TextLinesCase{"ordinaryLinesWhole", "first\r\nsecond\rthird\n", "first\r\nsecond\rthird\n", false},
        TextLinesCase{"longLineCut", QString(5000, 'a') + "\nnext", QString(lineTextBound, 'a') + ellipsis + "\nnext",
                      false},
        TextLinesCase{"floodOfMarksCutAfter32CodePoints", floodOfMarks(120'000) + "\nnext",
                      floodOfMarks(31) + ellipsis + "\nnext", false},
        TextLinesCase{"linesPastTheLimitLeftOut", QString("x\n").repeated(PreviewContent::textLineLimit + 10),
                      QString("x\n").repeated(PreviewContent::textLineLimit - 1) + "x", true},
        TextLinesCase{"aLastLineBreakIsNoLineLeftOut", QString("x\n").repeated(PreviewContent::textLineLimit),
                      QString("x\n").repeated(PreviewContent::textLineLimit), false},
        TextLinesCase{"reportWithPagesWhole", reportWithPages(4090), withPageBreakMarks(reportWithPages(4090)), false},
        TextLinesCase{"lineCutWhateverPageBreaksItHolds",
                      QString(600, 'a') + "\f" + QString(600, 'b') + "\v" + QString(600, 'c') + "\nnext",
                      QString(600, 'a') + PreviewContent::pageBreakMark + QString(lineTextBound - 601, 'b') + ellipsis
                          + QChar::ParagraphSeparator + QString(600, 'c') + "\nnext",
                      false},
        TextLinesCase{"lineSeparatorsCountAsLines",
                      (QString("x") + QChar::LineSeparator).repeated(100).append("\n").repeated(50),
                      (QString("x") + QChar::ParagraphSeparator).repeated(100).append("\n").repeated(40)
                          + (QString("x") + QChar::ParagraphSeparator).repeated(55) + "x",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// About 193 KB of ordinary lines of letters.
QString plainText()
{
    QString plain;
    for (int line = 0; plain.size() < 193'000; ++line)
        plain += QString("%1 The quick brown fox jumps over the lazy dog, and the dog sleeps on.\n").arg(line, 6);
    return plain;
}

struct FloodedTextCase {
    const char* name;
    QString text;
    QString reference; // as the view should show the text, or ordinary text of about as many bytes
};

void PrintTo(const FloodedTextCase& flooded, std::ostream* out) { *out << flooded.name; }

class FloodedTextPreview : public ::testing::TestWithParam<FloodedTextCase> {};

// What the text view does to show a file and to fit it to a new width: Qt
// shapes each character of a block each time it lays the block out, and
// builds and measures every block of the document, in sight or not.
struct TextViewWork {
    std::uint64_t charactersShaped = 0;
    int blocks = 0;
};

// A text file of flooded lines or blocks is shown and resized with about the
// work of its reference, counted in the same window.
TEST_P(FloodedTextPreview, IsShownAndResizedWithAboutTheWorkOfItsReference)
{
    test::registerKitFonts(); // the view draws in the face it ships with
    TemporaryDirectory folder;
    testing::writeFile(folder / "reference.txt", GetParam().reference.toUtf8());
    testing::writeFile(folder / "flooded.txt", GetParam().text.toUtf8());

    QLPreviewViewContainer container;
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    QSignalSpy shown(&container, &QLPreviewViewContainer::previewShown);
    // The file `name` shown and painted, then painted again in a larger window.
    const auto showAndResize = [&](const char* name) {
        TextViewWork work;
        container.resize(600, 400);
        QCoreApplication::processEvents();
        work.charactersShaped = quarn::testing::charactersShapedIn([&] {
            container.updatePreview(folder / name);
            EXPECT_TRUE(shown.wait(60'000)) << name;
            container.repaint();
            container.resize(700, 450);
            QCoreApplication::processEvents();
            container.repaint();
        });
        const auto* view = container.findChild<QPlainTextEdit*>();
        work.blocks = view == nullptr ? 0 : view->document()->blockCount();
        return work;
    };
    const TextViewWork reference = showAndResize("reference.txt");
    const TextViewWork flooded = showAndResize("flooded.txt");
    std::cout << GetParam().name << ": " << flooded.charactersShaped << " characters shaped in " << flooded.blocks
              << " blocks, its reference " << reference.charactersShaped << " in " << reference.blocks << "\n";
    ASSERT_GT(reference.charactersShaped, 0U);
    EXPECT_LE(flooded.charactersShaped, 2 * reference.charactersShaped);
    EXPECT_LE(flooded.blocks, 2 * reference.blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Preview, FloodedTextPreview,
    ::testing::Values(FloodedTextCase{"floodOfMarks", floodOfMarks(120'000), plainText()},
                      FloodedTextCase{"arabicWithoutSpaces", QString(QChar(0x0628)).repeated(128'000), plainText()},
                      FloodedTextCase{"frameStarts", linesOf(QChar(0xFDD0)), plainText()},
                      FloodedTextCase{"frameEnds", linesOf(QChar(0xFDD1)), plainText()},
                      FloodedTextCase{"formFeedLines", linesOf(u'\f'), linesOf(u'a')},
                      FloodedTextCase{"verticalTabLines", linesOf(u'\v'), linesOf(u'\n')},
                      FloodedTextCase{"flagsSplitByFormFeeds", flagsSplitBy(u'\f'), flagsSplitBy(u'\n')},
                      FloodedTextCase{"flagsSplitByVerticalTabs", flagsSplitBy(u'\v'), flagsSplitBy(u'\n')},
                      FloodedTextCase{"flagsSplitByNextLines", flagsSplitBy(u'\u0085'), flagsSplitBy(u'\n')},
                      FloodedTextCase{"flagsSplitByLineSeparators", flagsSplitBy(u'\u2028'), flagsSplitBy(u'\n')}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines the text view lays out: each block of its document laid out
// without wrapping, so only the breaks Qt forces start a line.
qsizetype laidOutLines(const QTextDocument& document)
{
    QTextOption unwrapped;
    unwrapped.setWrapMode(QTextOption::NoWrap);
    qsizetype lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), document.defaultFont());
        layout.setTextOption(unwrapped);
        layout.beginLayout();
        while (layout.createLine().isValid())
            ++lines;
        layout.endLayout();
    }
    return lines;
}

qsizetype longestBlock(const QTextDocument& document)
{
    qsizetype longest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        longest = std::max<qsizetype>(longest, block.text().size());
    return longest;
}

struct BreakingTextCase {
    const char* name;
    QString text;
    bool truncated; // lines are left out
};

void PrintTo(const BreakingTextCase& breaking, std::ostream* out) { *out << breaking.name; }

// A previewer in a window of its own, drawing in the kit's faces.
class TextPreviewWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::registerKitFonts(); }

    // Shows `text` as a file's; `view` is then the view that shows it.
    void show(const QString& text)
    {
        testing::writeFile(folder / "text.txt", text.toUtf8());
        container.resize(600, 400);
        container.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
        QSignalSpy shown(&container, &QLPreviewViewContainer::previewShown);
        container.updatePreview(folder / "text.txt");
        ASSERT_TRUE(shown.wait(60'000));
        view = container.findChild<QPlainTextEdit*>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
    }

    TemporaryDirectory folder;
    QLPreviewViewContainer container;
    const QPlainTextEdit* view = nullptr;
};

class BreakingTextPreview : public TextPreviewWindow, public ::testing::WithParamInterface<BreakingTextCase> {};

// The view lays out no more lines than the limit and the truncation mark,
// and no block (which Qt lays out at once) longer than a line's bound; a
// character that starts no line in the view does not count as one.
TEST_P(BreakingTextPreview, LaysOutNoMoreThanTheLineLimitNorALongerBlockThanALine)
{
    const BreakingTextCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(show(c.text));
    EXPECT_LE(view->document()->blockCount(), PreviewContent::textLineLimit + 1);
    EXPECT_LE(laidOutLines(*view->document()), PreviewContent::textLineLimit + 1);
    EXPECT_LE(longestBlock(*view->document()), lineTextBound + 1) << "a line's bound and its \"…\"";
    EXPECT_EQ(container.shownContent()->textTruncated, c.truncated);
}

INSTANTIATE_TEST_SUITE_P(
    Preview, BreakingTextPreview,
    ::testing::Values(BreakingTextCase{"frameStarts", linesOf(QChar(0xFDD0)), true},
                      BreakingTextCase{"frameEnds", linesOf(QChar(0xFDD1)), true},
                      BreakingTextCase{"lineSeparators", linesOf(QChar::LineSeparator), true},
                      BreakingTextCase{"verticalTabs", linesOf(QChar(u'\v')), true},
                      BreakingTextCase{"formFeeds", linesOf(QChar(u'\f')), false},
                      BreakingTextCase{"nextLines", linesOf(QChar(0x0085)), true},
                      BreakingTextCase{"reportWithPages", reportWithPages(4090), false},
                      BreakingTextCase{"flagsSplitByFormFeeds", flagsSplitBy(u'\f'), false},
                      BreakingTextCase{"flagsSplitByVerticalTabs", flagsSplitBy(u'\v'), false},
                      BreakingTextCase{"flagsSplitByNextLines", flagsSplitBy(u'\u0085'), false},
                      BreakingTextCase{"flagsSplitByLineSeparators", flagsSplitBy(u'\u2028'), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines of record `record`: in a file, joined by a line break within a
// field as some exports write them, longer than a line's bound together.
QStringList recordLines(int record)
{
    QStringList lines;
    for (int field = 1; field <= 30; ++field)
        lines << QString("Record %1, field %2: Zoë Σωκράτης Чехов — received at the front desk").arg(record).arg(field);
    return lines;
}

struct LineBreakCase {
    const char* name;
    QChar lineBreak;
};

void PrintTo(const LineBreakCase& lineBreak, std::ostream* out) { *out << lineBreak.name; }

class RecordsWithLineBreaks : public TextPreviewWindow, public ::testing::WithParamInterface<LineBreakCase> {};

// Each line of a record is a block of the view's own, shown whole as the
// lines of a file of line feeds are.
TEST_P(RecordsWithLineBreaks, AreShownWholeEachLineABlock)
{
    QString file;
    QStringList lines;
    for (int record = 1; record <= 10; ++record) {
        file += recordLines(record).join(GetParam().lineBreak) + "\n";
        lines += recordLines(record);
    }
    lines += QString(); // after the last line feed
    ASSERT_NO_FATAL_FAILURE(show(file));
    QStringList blocks;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        blocks += block.text();
    ASSERT_EQ(blocks.size(), lines.size());
    for (qsizetype at = 0; at < blocks.size(); ++at)
        ASSERT_EQ(blocks[at].toStdString(), lines[at].toStdString()) << "block " << at;
    EXPECT_FALSE(container.shownContent()->textTruncated);
}

INSTANTIATE_TEST_SUITE_P(Preview, RecordsWithLineBreaks,
                         ::testing::Values(LineBreakCase{"verticalTabs", u'\v'}, LineBreakCase{"nextLines", QChar(0x0085)},
                                           LineBreakCase{"lineSeparators", QChar::LineSeparator}),
                         [](const auto& info) { return std::string(info.param.name); });

// A form feed stays where it stands in its line, one mark drawn in the
// view's own face, so a page of them draws as quickly as letters and looks
// alike whatever fonts the machine has.
TEST_F(TextPreviewWindow, ShowsAFormFeedAsAMarkOfItsOwnFace)
{
    ASSERT_NO_FATAL_FAILURE(show("page one\fpage two\n"));
    const QTextBlock line = view->document()->firstBlock();
    EXPECT_EQ(line.text(), QString("page one") + PreviewContent::pageBreakMark + "page two");
    QTextLayout layout(line.text(), view->document()->defaultFont());
    layOutUnwrapped(layout);
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_EQ(runs.size(), 1) << "one run for each font the line is drawn in";
    EXPECT_EQ(runs[0].rawFont().familyName(), "Roboto Mono");
    EXPECT_EQ(runs[0].glyphIndexes().size(), line.length() - 1);
    EXPECT_FALSE(runs[0].glyphIndexes().contains(0)) << "a glyph the face lacks";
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
