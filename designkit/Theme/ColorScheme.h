#pragma once

#include <QObject>

class QPalette;

namespace quarn::kit {

enum class ColorScheme { light, dark };

// Qt offers no colour-scheme setting of its own here, so the scheme is read
// from a palette: dark when its window colour is darker than its text.
ColorScheme colorScheme(const QPalette& palette);

// The scheme of the application's palette: the one every kit view draws in.
// Views resolve colours while they paint, so they follow palette changes.
ColorScheme currentColorScheme();

// Tells when the application's palette, and so perhaps the scheme, changed.
// Qt delivers that news to the application object alone, so one watcher
// listens there and passes it on.
class ColorSchemeWatcher : public QObject {
    Q_OBJECT
public:
    // The one watcher of the running application.
    static ColorSchemeWatcher& shared();

signals:
    void paletteChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ColorSchemeWatcher();
};

} // namespace quarn::kit
