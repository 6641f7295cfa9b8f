#pragma once

#include "core/Models/QuarnDropdownListingModelType.h"
#include "designkit/Controls/Binding.h"
#include "designkit/Controls/DropdownListRows.h"

#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <vector>

namespace quarn::kit {

// The dropdown's scrolling list of options. A row is marked when its option's
// identifier is that of `selected` or of an element of `selectedOptions`.
// With a multiple selection (`selectedOptions` holds a list) a tap removes the
// first element with the tapped identifier, or appends the option; then, in
// every case, `onSelect` hears the tapped option. The list never closes
// itself. `trailingView`, when given, makes a view for the end of each row.
template <QuarnDropdownListingModelType Option>
class QuarnDropdownListView : public QWidget {
public:
    using SelectedOptions = std::optional<std::vector<Option>>;

    QuarnDropdownListView(std::vector<Option> options, std::optional<Option> selected,
                          Binding<SelectedOptions>& selectedOptions,
                          std::function<QWidget*(const Option&)> trailingView,
                          std::function<void(const Option&)> onSelect, QWidget* parent = nullptr)
        : QWidget(parent)
        , options_(std::move(options))
        , selected_(std::move(selected))
        , selectedOptions_(selectedOptions)
        , trailingView_(std::move(trailingView))
        , onSelect_(std::move(onSelect))
    {
        rows_ = new DropdownListRows(
            static_cast<int>(options_.size()), [this](int index) { return makeRow(index); },
            [this](int index) { return !(options_[static_cast<std::size_t>(index)] == options_.back()); }, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(rows_);
        QObject::connect(&selectedOptions_, &BindingNotifier::changed, this, [this] { refresh(); });
    }

    DropdownListRows* rows() const { return rows_; }

private:
    DropdownRow* makeRow(int index)
    {
        const Option& option = options_[static_cast<std::size_t>(index)];
        auto* row = new DropdownRow(QString::fromStdString(std::string(option.title())),
                                    trailingView_ ? trailingView_(option) : nullptr);
        row->setMarked(isMarked(option));
        QObject::connect(row, &QAbstractButton::clicked, this, [this, index] { tap(index); });
        return row;
    }

    bool isMarked(const Option& option) const
    {
        if (selected_ && selected_->id() == option.id())
            return true;
        const SelectedOptions& chosen = selectedOptions_.value();
        return chosen && std::ranges::any_of(*chosen, [&](const Option& o) { return o.id() == option.id(); });
    }

    void tap(int index)
    {
        const Option option = options_[static_cast<std::size_t>(index)];
        if (selectedOptions_.value()) {
            selectedOptions_.modify([&option](SelectedOptions& chosen) {
                const auto same = std::ranges::find_if(*chosen, [&](const Option& o) { return o.id() == option.id(); });
                if (same != chosen->end())
                    chosen->erase(same);
                else
                    chosen->push_back(option);
            });
        }
        if (onSelect_)
            onSelect_(option);
    }

    void refresh()
    {
        for (const auto& [index, row] : rows_->madeRows())
            row->setMarked(isMarked(options_[static_cast<std::size_t>(index)]));
    }

    std::vector<Option> options_;
    std::optional<Option> selected_;
    Binding<SelectedOptions>& selectedOptions_;
    std::function<QWidget*(const Option&)> trailingView_;
    std::function<void(const Option&)> onSelect_;
    DropdownListRows* rows_ = nullptr;
};

} // namespace quarn::kit
