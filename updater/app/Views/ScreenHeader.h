#pragma once

#include <QLabel>
#include <QWidget>

namespace quarn::updater::views {

class BrandLogo;
class Rule;

// A label that reports single clicks.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The header row of every screen (logo, application name and version) with
// the 2-point rule beneath it.
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    ScreenHeader(double logoHeight, QWidget* parent = nullptr);

    BrandLogo& logo() const { return *logo_; }
    QLabel& titleLabel() const { return *title_; }
    ClickableLabel& versionLabel() const { return *version_; }
    Rule& rule() const { return *rule_; }

    // "v26.0.0"
    static QString versionText();

private:
    BrandLogo* logo_;
    QLabel* title_;
    ClickableLabel* version_;
    Rule* rule_;
};

} // namespace quarn::updater::views
