#pragma once

#include "designkit/Controls/Binding.h"

#include <QWidget>
#include <functional>

class QLineEdit;

namespace quarn::kit {

class AssetButton;
class QuarnAsset;

// The kit's one-line search field, bound to the owner's search text: an
// optional search icon, the text, and a clear button while the text is not
// empty, inside a stroked rounded outline 36 points high that stretches
// across its container. Return runs `onSubmit` when there is one; clearing
// never submits.
class QuarnSearchBar : public QWidget {
    Q_OBJECT
public:
    QuarnSearchBar(const QString& placeholder, Binding<QString>& searchText, bool showSearchIcon,
                   std::function<void()> onSubmit = {}, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QuarnAsset* searchIcon() const { return searchIcon_; }
    AssetButton* clearButton() const { return clearButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    Binding<QString>& searchText_;
    std::function<void()> onSubmit_;
    QuarnAsset* searchIcon_ = nullptr;
    QLineEdit* field_;
    AssetButton* clearButton_;
};

} // namespace quarn::kit
