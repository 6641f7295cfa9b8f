#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/DropdownOption.h"

#include <QWidget>
#include <array>
#include <optional>
#include <vector>

namespace quarn::kit {

template <QuarnDropdownListingModelType Option>
class QuarnDropdown;

// Demonstration of QuarnDropdown: five single-selection dropdowns over
// `options` that all share `selectedOption`, so a choice in one shows in
// all: two opening a searchable sheet (the second disabled) and three a
// popover (one with an error, one with a symbol button after each option
// that prints the option's title).
class QuarnDropdownPreview : public QWidget {
    Q_OBJECT
public:
    // As the gallery shows it: nothing chosen, over DropdownOption::mockOptions().
    explicit QuarnDropdownPreview(QWidget* parent = nullptr);
    QuarnDropdownPreview(std::optional<DropdownOption> selectedOption, std::vector<DropdownOption> options,
                         QWidget* parent = nullptr);

    Binding<std::optional<DropdownOption>> selectedOption;
    const std::vector<DropdownOption>& options() const { return options_; }

    using Dropdown = QuarnDropdown<DropdownOption>;
    const std::array<Dropdown*, 5>& dropdowns() const { return dropdowns_; }

private:
    std::vector<DropdownOption> options_;
    // The demo binds no list of chosen options and fixed flags.
    Binding<std::optional<std::vector<DropdownOption>>> noChosenOptions_{std::nullopt};
    Binding<bool> constantFalse_{false};
    Binding<bool> constantTrue_{true};
    std::array<Dropdown*, 5> dropdowns_{};
};

} // namespace quarn::kit
