#pragma once

#include "designkit/Controls/QuarnDropdownBase.h"
#include "designkit/Controls/QuarnDropdownListView.h"
#include "designkit/Controls/QuarnListSelectionSheet.h"

#include <limits>

namespace quarn::kit {

// The kit's selection field: an optional caption over a rounded field that
// shows what is chosen, opening the options in a popover or a sheet.
//
// The field shows the count of `selectedOptions` while that list is not
// empty (whether or not the control selects several), else the title of
// `selected`, else the placeholder. In single selection a tap on an option
// writes `selected` and closes the list; the sheet of a single selection
// searches the titles, and its search stays for the next opening. In
// multiple selection the popover toggles options in `selectedOptions` and
// stays open, and the sheet is a QuarnListSelectionSheet whose "Confirm"
// replaces the whole list. The control writes only `selected`,
// `selectedOptions` and its own presentation state.
template <QuarnDropdownListingModelType Option>
class QuarnDropdown : public QuarnDropdownBase {
public:
    using SelectedOptions = std::optional<std::vector<Option>>;
    using TrailingView = std::function<QWidget*(const Option&)>;

    static constexpr double unboundedWidth = std::numeric_limits<double>::infinity();

    QuarnDropdown(std::optional<QString> title, QString placeholder, std::vector<Option> options,
                  Binding<std::optional<Option>>& selected, Binding<SelectedOptions>& selectedOptions,
                  DropdownType dropdownType, double maxWidth, std::optional<double> sheetWidth,
                  std::optional<double> popoverWidth, Binding<bool>& showError, Binding<bool>& isDisabled,
                  bool isMultiSelection, TrailingView optionTrailingView = {}, QWidget* parent = nullptr)
        : QuarnDropdownBase(std::move(title), std::move(placeholder), dropdownType, maxWidth, sheetWidth,
                            popoverWidth, showError, isDisabled, isMultiSelection, parent)
        , options_(std::move(options))
        , selected_(selected)
        , selectedOptions_(selectedOptions)
        , optionTrailingView_(std::move(optionTrailingView))
    {
        QObject::connect(&selected_, &BindingNotifier::changed, this, [this] { refreshSummary(); });
        QObject::connect(&selectedOptions_, &BindingNotifier::changed, this, [this] { refreshSummary(); });
        refreshSummary();
    }

    const std::vector<Option>& options() const { return options_; }
    Binding<std::optional<Option>>& selected() const { return selected_; }

protected:
    QWidget* makePopoverList() override
    {
        return makeList(options_, [this](const Option& option) {
            if (isMultiSelection())
                return; // the list has toggled it already
            selected_.set(option);
            showPopover.set(false);
        });
    }

    QWidget* makeSearchList(const QString& search) override
    {
        std::vector<Option> listed;
        for (const Option& option : options_)
            if (passesSearch(titleOf(option), search))
                listed.push_back(option);
        return makeList(std::move(listed), [this](const Option& option) {
            selected_.set(option);
            showSheet.set(false);
        });
    }

    QWidget* makeListSelectionSheet() override
    {
        OptionIds chosen;
        if (const SelectedOptions& list = selectedOptions_.value())
            for (const Option& option : *list)
                chosen.insert(option.id());
        return new QuarnListSelectionSheet<Option>(
            std::move(chosen), placeholder(), options_,
            [this](std::vector<Option> submitted) {
                selectedOptions_.set(std::move(submitted));
                showSheet.set(false);
            },
            [this] { showSheet.set(false); });
    }

private:
    static QString titleOf(const Option& option) { return QString::fromStdString(std::string(option.title())); }

    QWidget* makeList(std::vector<Option> options, std::function<void(const Option&)> onPick)
    {
        return new QuarnDropdownListView<Option>(std::move(options), selected_.value(), selectedOptions_,
                                                 optionTrailingView_, std::move(onPick));
    }

    void refreshSummary()
    {
        const SelectedOptions& chosen = selectedOptions_.value();
        const std::optional<Option>& choice = selected_.value();
        field()->showSummary(chosen ? chosen->size() : 0,
                             choice ? std::optional<QString>(titleOf(*choice)) : std::nullopt, placeholder());
    }

    std::vector<Option> options_;
    Binding<std::optional<Option>>& selected_;
    Binding<SelectedOptions>& selectedOptions_;
    TrailingView optionTrailingView_;
};

} // namespace quarn::kit
