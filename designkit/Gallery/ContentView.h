#pragma once

#include <QList>
#include <QScrollArea>

namespace quarn::kit {

class QuarnInputAlertViewPreview;

// The kit's component gallery: the demos of its fonts, colours, assets,
// controls and feedback views, one under the other on a scrolling page that
// fills its window. Each demo owns its own state; the gallery only creates
// them.
class ContentView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int itemSpacing = 20;

    explicit ContentView(QWidget* parent = nullptr);

    // The page's items from top to bottom. The input prompt's demo is the
    // one item that is not a demo itself but the frame padding it.
    const QList<QWidget*>& items() const { return items_; }
    QuarnInputAlertViewPreview* inputAlertPreview() const { return inputAlertPreview_; }

private:
    QList<QWidget*> items_;
    QuarnInputAlertViewPreview* inputAlertPreview_;
};

} // namespace quarn::kit
