#pragma once

#include <QWidget>

namespace quarn::kit {

// Gallery of the kit's faces: `testString` in every face at the sizes of
// the type scale.
class FontsPreview : public QWidget {
    Q_OBJECT
public:
    explicit FontsPreview(QString testString, QWidget* parent = nullptr);

    const QString& testString() const { return testString_; }

private:
    QString testString_;
};

} // namespace quarn::kit
