#pragma once

#include "core/Models/QuarnDropdownListingModelType.h"
#include "core/Models/UUID.h"
#include "designkit/Controls/Binding.h"

#include <QWidget>
#include <set>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quarn::kit {

class NoDataView;
class QuarnCapsuleButton;
class QuarnCheckbox;
class QuarnSearchBar;

// What the list selection reads of an option: its identity and its title.
struct ListSelectionItem {
    UUID id;
    QString title;
};

template <QuarnDropdownListingModelType Option>
std::vector<ListSelectionItem> listSelectionItems(const std::vector<Option>& options)
{
    std::vector<ListSelectionItem> items;
    items.reserve(options.size());
    for (const Option& option : options)
        items.push_back({option.id(), QString::fromStdString(std::string(option.title()))});
    return items;
}

// A selection of options by their ids; the order of the options comes from
// the option list, never from here.
using OptionIds = std::set<UUID>;

// A titled, searchable checklist over the owner's set of chosen ids. Its
// capsule button selects every option the search shows, or deselects them
// when all of them are chosen already; options the search hides keep their
// state. Every tick goes straight to the owner's binding.
class QuarnListSelectionView : public QWidget {
    Q_OBJECT
public:
    QuarnListSelectionView(QString title, std::vector<ListSelectionItem> options, Binding<OptionIds>& selectedOptionIds,
                           QWidget* parent = nullptr);

    // The search text, empty at first and changed only by typing.
    Binding<QString> searchQuery;

    // The options whose title holds the search, in any letter case; all of
    // them while the search is empty. Blanks are searched for like letters.
    std::vector<ListSelectionItem> filteredOptions() const;
    // Whether some option is shown and every shown option is chosen.
    bool allFilteredSelected() const;

    QLabel* titleLabel() const { return title_; }
    QuarnCapsuleButton* selectAllButton() const { return selectAll_; }
    QuarnSearchBar* searchBar() const { return searchBar_; }
    // The checkboxes of the shown options, in order; none while the search
    // leaves no option and the empty-state view stands in their place.
    const std::vector<QuarnCheckbox*>& checkboxes() const { return checkboxes_; }
    NoDataView* noDataView() const { return noData_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleAllFiltered();
    void refilter();
    void refresh();

    std::vector<ListSelectionItem> options_;
    Binding<OptionIds>& selectedOptionIds_;
    QLabel* title_;
    QuarnCapsuleButton* selectAll_;
    QuarnSearchBar* searchBar_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    NoDataView* noData_ = nullptr;
    std::vector<QuarnCheckbox*> checkboxes_;
    // One flag per checkbox, telling whether its option is chosen.
    std::vector<Binding<bool>*> ticks_;
    std::vector<UUID> tickIds_;
};

} // namespace quarn::kit
