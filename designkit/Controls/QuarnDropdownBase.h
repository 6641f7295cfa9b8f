#pragma once

#include "designkit/Controls/Binding.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace quarn::kit {

class FieldBox;
class QuarnAsset;
class QuarnCapsuleButton;
class QuarnSearchBar;

// Where a dropdown opens its list.
enum class DropdownType { sheet, popover };

// The count badge of a multiple selection: the number on a circle of the
// kit's primary colour.
class DropdownCountBadge : public QLabel {
    Q_OBJECT
public:
    explicit DropdownCountBadge(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The field of a dropdown: the summary, then a chevron at the right end,
// in the box of the kit's form fields. The whole box takes the click.
class DropdownFieldButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DropdownFieldButton(QWidget* parent = nullptr);

    FieldBox* box() const { return box_; }

    QLabel* summaryText() const { return summaryText_; }
    DropdownCountBadge* countBadge() const { return countBadge_; }
    QuarnAsset* chevron() const { return chevron_; }

    // Shows "Plugin Selected" with the count while `chosenCount` is not zero,
    // else `choice`, else `placeholder` in the placeholder colour.
    void showSummary(std::size_t chosenCount, const std::optional<QString>& choice, const QString& placeholder);

protected:
    void paintEvent(QPaintEvent*) override {} // the box draws it all

private:
    FieldBox* box_;
    QLabel* summaryText_;
    DropdownCountBadge* countBadge_;
    QuarnAsset* chevron_;
};

// The sheet of a single selection: a search bar bound to the dropdown's
// search text and a "Close" button over a divider, then the list that
// `makeList` makes of the options passing the search, made again on every
// change of the search.
class DropdownSearchSheet : public QWidget {
    Q_OBJECT
public:
    DropdownSearchSheet(Binding<QString>& searchText, std::function<QWidget*(const QString&)> makeList,
                        std::function<void()> onClose, QWidget* parent = nullptr);

    QuarnSearchBar* searchBar() const { return searchBar_; }
    QuarnCapsuleButton* closeButton() const { return closeButton_; }
    QWidget* list() const { return list_; }

private:
    void refilter();

    Binding<QString>& searchText_;
    std::function<QWidget*(const QString&)> makeList_;
    QVBoxLayout* column_;
    QuarnSearchBar* searchBar_ = nullptr;
    QuarnCapsuleButton* closeButton_ = nullptr;
    QWidget* list_ = nullptr;
};

// What every QuarnDropdown has whatever its option type: the caption and the
// field, the presentation state, and the popover and sheet it opens. The
// lists inside them are made by the typed control.
class QuarnDropdownBase : public QWidget {
    Q_OBJECT
public:
    ~QuarnDropdownBase() override;

    const std::optional<QString>& title() const { return title_; }
    const QString& placeholder() const { return placeholder_; }
    DropdownType dropdownType() const { return dropdownType_; }
    double maxWidth() const { return maxWidth_; }
    std::optional<double> sheetWidth() const { return sheetWidth_; }
    std::optional<double> popoverWidth() const { return popoverWidth_; }
    Binding<bool>& showError() const { return showError_; }
    Binding<bool>& isDisabled() const { return isDisabled_; }
    bool isMultiSelection() const { return isMultiSelection_; }

    // Presentation state of the control, kept as long as the control is.
    Binding<bool> showSheet{false};
    Binding<bool> showPopover{false};
    Binding<QString> searchText;

    QLabel* caption() const { return caption_; }
    DropdownFieldButton* field() const { return field_; }
    // The open popover or the content of the open sheet; none while closed.
    QWidget* popover() const { return popover_; }
    QWidget* sheet() const { return showSheet.value() ? sheet_.data() : nullptr; }

    // The single-selection sheet lists an option when the search is empty or
    // its lower-cased title holds the lower-cased search.
    static bool passesSearch(const QString& title, const QString& search);

protected:
    QuarnDropdownBase(std::optional<QString> title, QString placeholder, DropdownType dropdownType, double maxWidth,
                      std::optional<double> sheetWidth, std::optional<double> popoverWidth, Binding<bool>& showError,
                      Binding<bool>& isDisabled, bool isMultiSelection, QWidget* parent);

    // The list of the popover, over every option.
    virtual QWidget* makePopoverList() = 0;
    // The list of the single-selection sheet, over the options that pass `search`.
    virtual QWidget* makeSearchList(const QString& search) = 0;
    // The list selection sheet of a multiple selection.
    virtual QWidget* makeListSelectionSheet() = 0;

private:
    void refresh();
    void open();
    void followPopover();
    QWidget* makeSheet();
    QWidget* makeSearchSheet();

    std::optional<QString> title_;
    QString placeholder_;
    DropdownType dropdownType_;
    double maxWidth_;
    std::optional<double> sheetWidth_;
    std::optional<double> popoverWidth_;
    Binding<bool>& showError_;
    Binding<bool>& isDisabled_;
    bool isMultiSelection_;
    QLabel* caption_ = nullptr;
    DropdownFieldButton* field_;
    QPointer<QWidget> popover_;
    QPointer<QWidget> sheet_;
};

} // namespace quarn::kit
