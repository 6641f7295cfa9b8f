#pragma once

#include <QJsonObject>

class QScreen;
class QWidget;

namespace quarn::testing {

// A screen of 1024 × 768, the smallest the users have, beside the offscreen
// platform's own while the object lives, for the tests of what fits on it. The
// program's other screens stay as they are, and so do the windows on them;
// close the windows shown on this one before it goes.
class SmallScreen {
public:
    static constexpr int width = 1024;
    static constexpr int height = 768;

    SmallScreen();
    ~SmallScreen();
    SmallScreen(const SmallScreen&) = delete;
    SmallScreen& operator=(const SmallScreen&) = delete;

    // Null where the platform cannot add it, which the constructor fails the test for.
    QScreen* screen() const { return screen_; }
    // Puts the top-level `window`, not yet shown, on this screen at its top left.
    void place(QWidget& window) const;

private:
    QJsonObject platformBefore_;
    QScreen* screen_ = nullptr;
};

} // namespace quarn::testing
