#pragma once

#include "designkit/Feedback/VisualEffectBlurView.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <map>

class QScrollArea;

namespace quarn::kit {

// Demonstrates the materials: a scrolling catalogue, 400 by 800 points, of
// every material over the same background picture, in the order of their names.
class VisualEffectBlurViewPreviews : public QWidget {
    Q_OBJECT
public:
    explicit VisualEffectBlurViewPreviews(QWidget* parent = nullptr);

    // The catalogue's materials by name.
    const std::map<QString, VisualEffectMaterial>& materials() const;

    QScrollArea* scrollView() const { return scrollView_; }
    // The background picture alone, under its title.
    QWidget* backgroundImage() const { return backgroundImage_; }
    // One row per material, in the catalogue's order; each holds its title and its sample.
    const QList<QWidget*>& rows() const { return rows_; }

    static constexpr int previewWidth = 400;
    static constexpr int previewHeight = 800;
    // Every picture of the catalogue: its size and the radius of its corners.
    static constexpr int sampleWidth = 300;
    static constexpr int sampleHeight = 150;
    static constexpr int sampleCornerRadius = 20;

    // A material's name as its row titles it: each word's first letter upper
    // case and every other letter lower case ("toolTip" is "Tooltip").
    static QString title(const QString& name);

private:
    QScrollArea* scrollView_;
    QWidget* backgroundImage_;
    QList<QWidget*> rows_;
};

} // namespace quarn::kit
