#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace quarn::kit {

// What the previewer shows for one file, decoded away from the main thread.
// Evidence files are untrusted: pictures are read with an allocation limit,
// SVG is drawn without scripts or outside references, PDF shows its first page
// and text only its beginning, each of its lines a block of the text view cut
// as a table's cells are; anything else, or anything that fails to decode,
// gets an information card.
struct PreviewContent {
    enum class Kind { image, text, informationCard };

    Kind kind = Kind::informationCard;
    QImage image;           // image, SVG and PDF previews
    // Text previews: at most textLineLimit lines of the first textLimit bytes,
    // as the view's document holds them: a vertical tab, a next-line or a line
    // separator as a paragraph separator, a form feed as pageBreakMark.
    QString text;
    bool textTruncated = false; // the file goes on after the lines shown
    QString name;           // the information card's lines
    std::optional<std::int64_t> size;
    QString kindText;

    // Decodes `file` to fit `bounds` (device pixels). Never throws; reads at
    // most textLimit bytes of a text file, keeps at most lineTextBound code
    // units of each of its lines, and lets no picture allocate more than
    // imageAllocationLimitMB.
    static PreviewContent load(const std::filesystem::path& file, QSize bounds);

    static constexpr std::int64_t textLimit = 256 * 1024;
    static constexpr qsizetype textLineLimit = 4096;
    static constexpr int imageAllocationLimitMB = 256;
    // A form feed stays where it stands in its line, shown as this mark, which
    // the kit's monospaced face draws itself.
    static constexpr QChar pageBreakMark = QChar(0x00B6);
};

// Makes the preview of a file for `bounds`; tests give one that waits or counts.
using PreviewLoader = std::function<PreviewContent(const std::filesystem::path& file, QSize bounds)>;

} // namespace quarn::kit
