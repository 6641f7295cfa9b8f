/*
 * Makes text fit for a tool tip in two steps: it is first bounded as a paragraph, then escaped if
 * Qt would take it for markup. Bounding comes first so that the cut cannot fall inside an escape
 * such as "&lt;".
 */
#include "designkit/Theme/PlainText.h"

#include "designkit/Theme/BoundedText.h"

#include <QTextDocument>

namespace quarn::kit {

namespace {

QString escapedToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    const QLatin1String opening("<p style='white-space:pre-wrap'>");
    const QLatin1String closing("</p>");
    QString tip;
    // Five is the length of "&amp;", the longest replacement, so the string need not grow: "<b>"
    // becomes the 9 characters "&lt;b&gt;", within the 15 reserved.
    tip.reserve(opening.size() + text.size() * 5 + closing.size());
    tip += opening;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'<':
            tip += QLatin1String("&lt;");
            break;
        case u'>':
            tip += QLatin1String("&gt;");
            break;
        case u'&':
            tip += QLatin1String("&amp;");
            break;
        case u'\n':
            // A line break of its own: a paragraph would drop a last, empty line.
            tip += QLatin1String("<br>");
            break;
        default:
            tip += c;
        }
    }
    tip += closing;
    return tip;
}

} // namespace

QString plainToolTip(QStringView text)
{
    return escapedToolTip(boundedParagraph(text));
}

QString plainToolTip(std::string_view utf8)
{
    return escapedToolTip(boundedParagraph(utf8));
}

} // namespace quarn::kit
