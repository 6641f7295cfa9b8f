#pragma once

#include "image-restore/Bundle/Bundle.h"

#include <QDialog>

class QLabel;
class QTextBrowser;

namespace halvex {

// The About window: icon, name, version, credits and copyright of the bundle.
// Closing it ends a modal loop that runs it, as a dialog does.
class AboutWindowController : public QDialog {
    Q_OBJECT

public:
    explicit AboutWindowController(const Bundle& bundle, QWidget* parent = nullptr);

    QLabel* iconImageView() const { return iconImageView_; }
    QLabel* appTitleLabel() const { return appTitleLabel_; }
    QLabel* versionLabel() const { return versionLabel_; }
    QTextBrowser* textView() const { return textView_; }
    QLabel* copyrightLabel() const { return copyrightLabel_; }

private:
    void windowDidLoad();
    void setWidgetValuesFromBundle();

    const Bundle& bundle_;
    QLabel* iconImageView_;
    QLabel* appTitleLabel_;
    QLabel* versionLabel_;
    QTextBrowser* textView_;
    QLabel* copyrightLabel_;
};

} // namespace halvex
