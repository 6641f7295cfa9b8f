#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Theme/ImageResource.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace quarn::kit {

class AssetButton;
class QuarnAsset;
class QuarnCapsuleButton;
class QuarnSearchBar;

// The kit's title bar of a section: a pill 44 points high in the primary
// colour with the icon and title at the left and, at the right and in this
// order, the window button, the refresh button, the search bar and the two
// bookmark buttons, each only while its action (for the search bar, a search
// text) is present. `isVisible` and `toggleAction` are kept for the owner and
// change nothing that is drawn.
class QuarnSectionHeader : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    QuarnSectionHeader(const QString& title, const ImageResource& icon, bool isVisible, Action toggleAction,
                       Action windowAction, Action refreshAction, Action bookmarkAllAction,
                       Action removeAllBookmarksAction, Binding<std::optional<QString>>& searchText,
                       QWidget* parent = nullptr);

    bool isVisibleFlag() const { return isVisible_; }
    const Action& toggleAction() const { return toggleAction_; }

    QLabel* titleLabel() const { return title_; }
    AssetButton* windowButton() const { return windowButton_; }
    AssetButton* refreshButton() const { return refreshButton_; }
    QuarnSearchBar* searchBar() const { return searchBar_; }
    QuarnCapsuleButton* bookmarkAllButton() const { return bookmarkAllButton_; }
    QuarnCapsuleButton* removeAllBookmarksButton() const { return removeAllBookmarksButton_; }

    // The window button's symbol on the running system.
    static QString windowSymbolName();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    bool isVisible_;
    Action toggleAction_;
    Binding<std::optional<QString>>& searchText_;
    // The search bar edits a plain text; it is kept in step with searchText_.
    Binding<QString> shownSearchText_;
    QWidget* gradient_;
    QLabel* title_;
    AssetButton* windowButton_ = nullptr;
    AssetButton* refreshButton_ = nullptr;
    QWidget* searchBackground_;
    QuarnSearchBar* searchBar_;
    QuarnCapsuleButton* bookmarkAllButton_ = nullptr;
    QuarnCapsuleButton* removeAllBookmarksButton_ = nullptr;
};

} // namespace quarn::kit
