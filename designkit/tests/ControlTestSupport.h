#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/FileChooser.h"
#include "designkit/Controls/FocusRing.h"
#include "designkit/QuarnDesignKit.h"
#include "designkit/Theme/Colors.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <deque>
#include <vector>
#include <gtest/gtest.h>

namespace quarn::kit::test {

// The kit's faces, registered once for the whole test program.
inline void registerKitFonts()
{
    static const bool registered = [] {
        QuarnDesignKit::initlize();
        return true;
    }();
    (void)registered;
}

// Shows `view` as a window of its own on the offscreen screen, so clicks are
// routed from the window to the widget under the pointer as a person's are.
inline void showWindow(QWidget& view, QSize size = {})
{
    registerKitFonts();
    if (size.isValid())
        view.resize(size);
    else
        view.adjustSize();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
}

// A left click at `position` of `target`, delivered to its window.
inline void clickAt(QWidget* target, QPoint position)
{
    QWidget* window = target->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, target->mapTo(window, position));
}

inline void clickCentre(QWidget* target)
{
    clickAt(target, target->rect().center());
}

// Drags the right edge of `header`'s section `section` by `by` points with the
// left button held, as a person resizes a column.
inline void dragSectionEdge(QHeaderView* header, int section, int by)
{
    const QPoint edge(header->sectionViewportPosition(section) + header->sectionSize(section) - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(header->viewport(), edge + QPoint(by * step / 4, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(by, 0));
}

inline QImage snapshot(QWidget& view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline bool sameColor(const QColor& pixel, const QColor& color, int tolerance = 6)
{
    return std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance &&
           std::abs(pixel.blue() - color.blue()) <= tolerance;
}

// True when some pixel of `image` in `area` is within `tolerance` of `color`
// in every channel.
inline bool containsColor(const QImage& image, const QColor& color, QRect area = {}, int tolerance = 6)
{
    if (area.isNull())
        area = image.rect();
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (sameColor(image.pixelColor(x, y), color, tolerance))
                return true;
        }
    return false;
}

// Walks the whole focus chain of the shown `window` with Tab, as a keyboard
// user does, and returns the stops in order. Each stop is drawn with the
// focus and at once without it, before any animation can move on: the focus
// must change some pixel of the stop or of the ring's reach around it, and a
// kit control with a FocusRing must keep its own pixels.
inline std::vector<QWidget*> walkTabChainExpectingTheFocusShown(QWidget& window)
{
    constexpr int ringReach = FocusRing::reach + 1;
    window.activateWindow();
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    std::vector<QWidget*> stops;
    for (int press = 0; press < 300; ++press) {
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (!focused) {
            ADD_FAILURE() << "Tab left the focus nowhere";
            break;
        }
        if (!stops.empty() && focused == stops.front())
            break; // round the whole chain
        if (!stops.empty() && focused == stops.back()) {
            ADD_FAILURE() << focused->metaObject()->className() << " keeps the focus on Tab";
            break;
        }
        stops.push_back(focused);
        SCOPED_TRACE(focused->metaObject()->className());

        const QRect own(focused->mapTo(&window, QPoint()), focused->size());
        const QRect area = own.adjusted(-ringReach, -ringReach, ringReach, ringReach);
        const QImage withFocus = window.grab(area).toImage();
        focused->clearFocus();
        const QImage withoutFocus = window.grab(area).toImage();
        focused->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(withFocus == withoutFocus) << "the focus shows nowhere";
        if (focused->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect inside(QPoint(ringReach, ringReach) * withFocus.devicePixelRatio(),
                               own.size() * withFocus.devicePixelRatio());
            EXPECT_TRUE(withFocus.copy(inside) == withoutFocus.copy(inside)) << "the ring covers the control";
        }
    }
    EXPECT_TRUE(!stops.empty() && QApplication::focusWidget() == stops.front()) << "the chain does not come round";
    return stops;
}

// Checks the radio picture drawn in `picture` (its square in `image`): the
// selected one is a ring around a dot in `tint` with `background` showing
// between them, the unselected one a ring around `background`.
inline void expectRadioPicture(const QImage& image, const QRect& picture, bool selected, const QColor& tint,
                               const QColor& background)
{
    const QPoint centre = picture.topLeft() + QPoint(picture.width() / 2, picture.height() / 2);
    const int radius = picture.width() / 2;
    const QColor middle = image.pixelColor(centre);
    const QColor gap = image.pixelColor(centre + QPoint(radius * 65 / 100, 0));
    EXPECT_TRUE(sameColor(middle, selected ? tint : background))
        << "centre " << middle.name().toStdString() << ", tint " << tint.name().toStdString() << ", background "
        << background.name().toStdString();
    EXPECT_TRUE(sameColor(gap, background)) << "gap " << gap.name().toStdString() << ", background "
                                            << background.name().toStdString();
    EXPECT_TRUE(containsColor(image, tint, picture.adjusted(radius, 0, 0, 0), 24)) << "the ring";
}

// A control over a bound value, alone in a shown window of `size`: the
// control is made from the binding and then `arguments`.
template <class Control, class Value>
struct BoundControlWindow {
    template <class... Arguments>
    BoundControlWindow(Value initial, QSize size, Arguments&&... arguments)
        : model(std::move(initial))
    {
        registerKitFonts();
        auto* layout = new QVBoxLayout(&window);
        control = new Control(model, std::forward<Arguments>(arguments)...);
        layout->addWidget(control);
        layout->addStretch();
        showWindow(window, size);
    }

    Binding<Value> model;
    QWidget window;
    Control* control = nullptr;
};

// Answers the browse field's chooser with prepared answers and keeps the requests.
class FakeFileChooser : public FileChooser {
public:
    void willAnswer(std::optional<QString> answer) { answers_.push_back(std::move(answer)); }
    const std::vector<FileChooserRequest>& requests() const { return requests_; }

    std::optional<QString> choose(const FileChooserRequest& request, QWidget*) override
    {
        requests_.push_back(request);
        if (answers_.empty()) {
            ADD_FAILURE() << "the chooser ran without a prepared answer";
            return std::nullopt;
        }
        std::optional<QString> answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

private:
    std::deque<std::optional<QString>> answers_;
    std::vector<FileChooserRequest> requests_;
};

} // namespace quarn::kit::test
