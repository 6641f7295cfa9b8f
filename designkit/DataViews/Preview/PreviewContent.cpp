#include "designkit/DataViews/Preview/PreviewContent.h"

#include "designkit/DataViews/FileBrowser/FileSystemItem.h"
#include "designkit/Theme/BoundedText.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QStringDecoder>
#include <QSvgRenderer>

#include <system_error>

namespace quarn::kit {
namespace {

QString lowerExtension(const std::filesystem::path& file)
{
    return QString::fromStdString(file.extension().string()).toLower();
}

std::optional<QImage> decodePicture(const QString& path, QSize bounds)
{
    QImageReader reader(path);
    reader.setAllocationLimit(PreviewContent::imageAllocationLimitMB);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (!natural.isValid())
        return std::nullopt;
    if (natural.width() > bounds.width() || natural.height() > bounds.height())
        reader.setScaledSize(natural.scaled(bounds, Qt::KeepAspectRatio));
    QImage image;
    // A picture cut short is no picture: a partial decode is not shown as evidence.
    if (!reader.read(&image) || image.isNull() || reader.error() != QImageReader::UnknownError)
        return std::nullopt;
    return image;
}

std::optional<QImage> renderSvg(const QString& path, QSize bounds)
{
    QSvgRenderer renderer;
    if (!renderer.load(path) || !renderer.isValid() || renderer.defaultSize().isEmpty())
        return std::nullopt;
    QImage image(renderer.defaultSize().scaled(bounds, Qt::KeepAspectRatio), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

std::optional<QImage> renderFirstPdfPage(const QString& path, QSize bounds)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return std::nullopt;
    const QSizeF page = document.pagePointSize(0);
    if (page.isEmpty())
        return std::nullopt;
    const QImage rendered = document.render(0, page.scaled(bounds, Qt::KeepAspectRatio).toSize());
    if (rendered.isNull())
        return std::nullopt;
    // The renderer leaves unpainted paper transparent; a page is white.
    QImage image(rendered.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, rendered);
    return image;
}

// The file's beginning as text; nothing when it holds a NUL or is not UTF-8.
std::optional<QString> readText(const QString& path, bool& truncated)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(PreviewContent::textLimit);
    truncated = !file.atEnd();
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // A cut may split a character; only errors before the last few bytes count.
    if (decoder.hasError() && !truncated)
        return std::nullopt;
    return text;
}

// Where the text view starts a block of its document: at a line feed, a
// carriage return (a pair of them counts once), a paragraph separator, or
// U+FDD0 and U+FDD1, which Qt's documents take as the start and end of a
// frame.
bool startsABlock(QChar character)
{
    switch (character.unicode()) {
    case u'\n':
    case u'\r':
    case QChar::ParagraphSeparator:
    case 0xFDD0:
    case 0xFDD1:
        return true;
    default:
        return false;
    }
}

// A line break the text view would keep inside its block: a vertical tab, a
// next-line or a line separator, as exports write a break within a field. Qt
// lays a block out whole, so each such line is made a block of its own.
bool breaksALineInABlock(QChar character)
{
    return character == u'\v' || character == QChar(0x0085) || character == QChar::LineSeparator;
}

// The first textLineLimit lines of `text` as the text view shows them, each
// a block of its document cut as a table's cell is, however long its line or
// its clusters are. Sets `truncated` when lines are left out.
QString shownLines(QStringView text, bool& truncated)
{
    QString shown;
    qsizetype line = 1;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = start;
        while (end < text.size() && !startsABlock(text[end]) && !breaksALineInABlock(text[end]))
            ++end;
        shown += boundedText(text.sliced(start, end - start), lineTextBound);
        if (end == text.size())
            return shown;
        const qsizetype next = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
        if (line == PreviewContent::textLineLimit && next < text.size()) {
            truncated = true;
            return shown;
        }
        if (breaksALineInABlock(text[end]))
            shown += QChar::ParagraphSeparator;
        else
            shown += text.sliced(end, next - end);
        ++line;
        start = next;
    }
}

bool isTextKind(const QString& extension)
{
    static const QStringList textExtensions{".txt", ".md", ".json", ".xml", ".csv", ".log", ".plist", ".html",
                                            ".css", ".js", ".ts", ".py", ".swift", ".c", ".cpp", ".h", ".sh"};
    return extension.isEmpty() || textExtensions.contains(extension);
}

} // namespace

PreviewContent PreviewContent::load(const std::filesystem::path& file, QSize bounds)
{
    PreviewContent content;
    content.name = QString::fromStdString(file.filename().string());
    content.kindText = QString::fromStdString(FileSystemItem::fileKind(file, false));
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    if (!error)
        content.size = static_cast<std::int64_t>(bytes);
    if (!std::filesystem::is_regular_file(file, error))
        return content;

    const QString path = QString::fromStdString(file.string());
    const QString extension = lowerExtension(file);
    std::optional<QImage> image;
    if (extension == ".pdf")
        image = renderFirstPdfPage(path, bounds);
    else if (extension == ".svg")
        image = renderSvg(path, bounds);
    else if (!isTextKind(extension))
        image = decodePicture(path, bounds);
    if (image) {
        content.kind = Kind::image;
        content.image = std::move(*image);
        return content;
    }
    if (extension != ".pdf" && extension != ".svg") {
        if (auto text = readText(path, content.textTruncated)) {
            content.kind = Kind::text;
            // Qt draws a form feed from whichever installed font has a glyph
            // for it, a search that freezes the view on a page of them.
            text->replace(u'\f', pageBreakMark);
            content.text = shownLines(*text, content.textTruncated);
        }
    }
    return content;
}

} // namespace quarn::kit
