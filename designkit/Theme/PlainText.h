#pragma once

// Text from evidence, files, tools or logs is shown as the text it is. Qt
// reads a tool tip, and a label or message box left to choose its format, as
// markup whenever the text looks like markup: it would lay out hundreds of
// nested tables or open the local files an <img> names. Labels take
// Qt::PlainText; a tool tip, which has no format of its own, takes its text
// from plainToolTip, which also bounds it as a paragraph.

#include <QString>
#include <QStringView>

#include <string_view>

namespace quarn::kit {

// A tool tip text that Qt shows as exactly boundedParagraph(text), every
// character and line break of it and nothing loaded from elsewhere. A text Qt
// reads as plain is returned as it is; one that looks like markup is escaped
// into a paragraph that keeps its white space, at most five times as long.
QString plainToolTip(QStringView text);
// The same of UTF-8 text, of which only the part within reach is decoded.
QString plainToolTip(std::string_view utf8);

} // namespace quarn::kit
