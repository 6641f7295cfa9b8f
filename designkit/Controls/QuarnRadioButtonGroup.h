#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/QuarnRadioButton.h"

#include <QBoxLayout>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace quarn::kit {

enum class QuarnRadioGroupDirection { vertical, horizontal };

// One radio button per option, in order, laid out in a column aligned at the
// leading edge or in a row centred vertically. A click writes its option into
// `selected`; a button shows selected while `selected` equals its option.
// The options must be distinct values.
template <class Option>
    requires requires(const Option& a, const Option& b) { a == b; }
class QuarnRadioButtonGroup : public QWidget {
public:
    QuarnRadioButtonGroup(std::vector<Option> options, Binding<Option>& selected, QuarnRadioGroupDirection direction,
                          double spacing, std::function<QString(const Option&)> label, QWidget* parent = nullptr)
        : QWidget(parent)
        , options_(std::move(options))
        , selected_(selected)
    {
        const bool vertical = direction == QuarnRadioGroupDirection::vertical;
        auto* stack = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(qRound(spacing));
        for (const Option& option : options_) {
            auto* button = new QuarnRadioButton(label(option), selected_.value() == option,
                                                [this, option] { selected_.set(option); }, this);
            stack->addWidget(button, 0, vertical ? Qt::AlignLeft : Qt::AlignVCenter);
            buttons_.push_back(button);
        }
        // The buttons keep together at the start, as wide or high as they need.
        stack->addStretch();
        QObject::connect(&selected_, &BindingNotifier::changed, this, [this] { refresh(); });
    }

    const std::vector<QuarnRadioButton*>& buttons() const { return buttons_; }

private:
    void refresh()
    {
        for (std::size_t index = 0; index < options_.size(); ++index)
            buttons_[index]->setSelected(selected_.value() == options_[index]);
    }

    std::vector<Option> options_;
    Binding<Option>& selected_;
    std::vector<QuarnRadioButton*> buttons_;
};

} // namespace quarn::kit
