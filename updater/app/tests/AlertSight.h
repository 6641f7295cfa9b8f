#pragma once

// What an opened alert shows the user: its message's lines in sight, the box
// on its screen and its buttons below the message.

#include "updater/app/tests/ViewTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quarn::updater::views::testing {

// A log of 200 lines, more than a screen of 768 px holds, each line short.
inline QString logTallerThanTheScreen()
{
    QStringList lines;
    for (int line = 1; line <= 200; ++line)
        lines << QStringLiteral("Line %1 of the log").arg(line);
    return lines.join(QLatin1Char('\n'));
}

// Runs the event loop until a pass of it delivers nothing to `box` or its
// children: once shown, a box lays itself out again and repaints.
inline void settle(QWidget& box)
{
    struct Delivered : QObject {
        explicit Delivered(QWidget& box)
            : box(box)
        {
        }
        bool eventFilter(QObject* receiver, QEvent*) override
        {
            const auto* widget = qobject_cast<QWidget*>(receiver);
            any = any || (widget != nullptr && (widget == &box || box.isAncestorOf(widget)));
            return false;
        }
        QWidget& box;
        bool any = true;
    } delivered(box);
    QCoreApplication::instance()->installEventFilter(&delivered);
    while (delivered.any) {
        delivered.any = false;
        QCoreApplication::processEvents();
    }
    QCoreApplication::instance()->removeEventFilter(&delivered);
}

// The rectangle of `widget` in `box`'s coordinates.
inline QRect inBox(const QWidget& widget, const QWidget& box)
{
    return {widget.mapTo(&box, QPoint(0, 0)), widget.size()};
}

// The part of the message label in sight in `box`: inside the area that
// scrolls it, where there is one.
inline QRect messageInSight(const QLabel& label, const QWidget& box)
{
    QRect inSight = inBox(label, box);
    for (const QWidget* above = label.parentWidget(); above != nullptr && above != &box; above = above->parentWidget())
        inSight &= inBox(*above, box);
    return inSight;
}

// The lines `drawn` lays out for its characters [from, to), in `box`'s
// coordinates, as `label` draws them.
inline std::vector<QRect> linesOf(const QLabel& label, const QTextDocument& drawn, int from, int to, const QWidget& box)
{
    std::vector<QRect> lines;
    const QPoint origin = label.mapTo(&box, label.contentsRect().topLeft());
    for (QTextBlock block = drawn.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        const QPointF blockAt = drawn.documentLayout()->blockBoundingRect(block).topLeft();
        const QTextLayout& layout = *block.layout();
        for (int at = 0; at < layout.lineCount(); ++at) {
            const QTextLine line = layout.lineAt(at);
            const int start = block.position() + line.textStart();
            // An empty line is as wide as a caret.
            const QRectF drawnRect(line.x(), line.y(), std::max(line.naturalTextWidth(), 1.0), line.height());
            if (start < to && start + std::max(line.textLength(), 1) > from)
                lines.push_back(drawnRect.translated(blockAt).toAlignedRect().translated(origin));
        }
    }
    return lines;
}

// Checks that `box`, its window's frame included, lies within the available
// geometry of its screen, its buttons inside it and below `message`, in the
// box's coordinates.
inline void expectOnTheScreenAbove(const QDialog& box, const QRect& message)
{
    // The frame as the window system has it: the widget's record of it can lag.
    const QRect framed = box.windowHandle()->frameGeometry();
    EXPECT_TRUE(box.screen()->availableGeometry().contains(framed))
        << "the box, at " << framed.y() << " and " << framed.height() << " px tall with its frame, leaves the screen";
    const auto* buttons = box.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(box.rect().contains(inBox(*buttons, box))) << "the buttons lie outside the box";
    EXPECT_LT(message.bottom(), inBox(*buttons, box).top()) << "the buttons cover the message";
    EXPECT_TRUE(box.rect().contains(message));
}

// Checks that `box` shows `sentence` of its message whole, in sight of the
// user: every line of it inside the message's part in sight, the box on the
// screen and the buttons below it.
inline void expectInSight(QDialog& box, const QString& sentence)
{
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    const auto* drawn = label->findChild<QTextDocument*>();
    ASSERT_NE(drawn, nullptr) << "the label paints its text through a document";
    const int at = static_cast<int>(drawn->toPlainText().indexOf(sentence));
    ASSERT_GE(at, 0) << "not shown: " << sentence.toStdString();
    const std::vector<QRect> lines = linesOf(*label, *drawn, at, at + static_cast<int>(sentence.size()), box);
    ASSERT_FALSE(lines.empty());
    const QRect inSight = messageInSight(*label, box);
    for (const QRect& line : lines)
        EXPECT_TRUE(inSight.contains(line)) << "a line is out of sight: " << sentence.toStdString();
    expectOnTheScreenAbove(box, inSight);
}

// Checks that `box` shows all of `message` as Qt draws it: the document its
// message label paints holds every character, every line of it lies inside
// the label at the width it is drawn at and can be brought into sight, the
// first line as the box opens and the last once scrolled to the end, and the
// box lies on the screen, the buttons below the message.
inline void expectShownWhole(QDialog& box, const QString& message)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    expectDrawsWhole(*label, message);
    const auto* drawn = label->findChild<QTextDocument*>();
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(label->isVisible());
    const QRect inSight = messageInSight(*label, box);
    EXPECT_EQ(inSight.width(), label->width()) << "the message's lines run past the edge of its area";
    expectOnTheScreenAbove(box, inSight);
    const int end = static_cast<int>(drawn->toPlainText().size());
    const std::vector<QRect> first = linesOf(*label, *drawn, 0, 1, box);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(inSight.contains(first.front())) << "the first line is out of sight";
    if (auto* area = box.findChild<QScrollArea*>())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    const std::vector<QRect> last = linesOf(*label, *drawn, drawn->lastBlock().position(), end + 1, box);
    ASSERT_FALSE(last.empty());
    EXPECT_TRUE(messageInSight(*label, box).contains(last.back())) << "scrolled to the end, the last line is out of sight";
}

} // namespace quarn::updater::views::testing
