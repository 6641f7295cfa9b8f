#pragma once

#include <QWidget>

namespace quarn::kit {

// Gallery of the four kinds of QuarnAsset.
class QuarnAssetPreview : public QWidget {
    Q_OBJECT
public:
    explicit QuarnAssetPreview(QWidget* parent = nullptr);
};

} // namespace quarn::kit
