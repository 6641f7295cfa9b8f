#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/FreshSheet.h"
#include "designkit/Controls/QuarnListSelectionView.h"

#include <QWidget>
#include <functional>

namespace quarn::kit {

class QuarnButton;

// What every QuarnListSelectionSheet has whatever its option type: the
// checklist over a working selection of its own, "Cancel" and "Confirm".
class QuarnListSelectionSheetBase : public QWidget {
    Q_OBJECT
public:
    // The working selection; it reaches the caller only on "Confirm".
    Binding<OptionIds> selectedOptionIds;

    QuarnListSelectionView* listSelection() const { return listSelection_; }
    QuarnButton* cancelButton() const { return cancel_; }
    QuarnButton* confirmButton() const { return confirm_; }

protected:
    QuarnListSelectionSheetBase(OptionIds initialIds, const QString& title, std::vector<ListSelectionItem> items,
                                std::function<void()> onCancel, QWidget* parent);

    // Hands the chosen options to the caller.
    virtual void submit() = 0;

private:
    void refresh();

    std::function<void()> onCancel_;
    QuarnListSelectionView* listSelection_;
    QuarnButton* cancel_;
    QuarnButton* confirm_;
};

// The list selection in a sheet: the checklist starts from `initialIds` and
// "Confirm" hands `onSubmit` every chosen option in the order of `options`,
// those the search hides included. "Cancel" runs `onCancel`. Neither closes
// the sheet; the caller does.
template <QuarnDropdownListingModelType Option>
class QuarnListSelectionSheet : public QuarnListSelectionSheetBase {
public:
    QuarnListSelectionSheet(OptionIds initialIds, const QString& title, std::vector<Option> options,
                            std::function<void(std::vector<Option>)> onSubmit, std::function<void()> onCancel,
                            QWidget* parent = nullptr)
        : QuarnListSelectionSheetBase(std::move(initialIds), title, listSelectionItems(options), std::move(onCancel),
                                      parent)
        , options_(std::move(options))
        , onSubmit_(std::move(onSubmit))
    {
    }

protected:
    void submit() override
    {
        std::vector<Option> chosen;
        for (const Option& option : options_)
            if (selectedOptionIds.value().contains(option.id()))
                chosen.push_back(option);
        if (onSubmit_)
            onSubmit_(std::move(chosen));
    }

private:
    std::vector<Option> options_;
    std::function<void(std::vector<Option>)> onSubmit_;
};

// Shows a QuarnListSelectionSheet on the window of `view` while `isPresented`
// is true. Each presentation starts from the ids of `selectedOptions` as they
// are then; ids that name no option stay in the working selection.
template <QuarnDropdownListingModelType Option>
void quarnListSelectionSheet(QWidget* view, Binding<bool>& isPresented, QString title, std::vector<Option> options,
                             const Binding<std::vector<Option>>& selectedOptions,
                             std::function<void(std::vector<Option>)> onSubmit, std::function<void()> onCancel)
{
    presentFreshSheet(view, isPresented, [=, &selectedOptions]() -> QWidget* {
        OptionIds initialIds;
        for (const Option& option : selectedOptions.value())
            initialIds.insert(option.id());
        return new QuarnListSelectionSheet<Option>(std::move(initialIds), title, options, onSubmit, onCancel);
    });
}

} // namespace quarn::kit
