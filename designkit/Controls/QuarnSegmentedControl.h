#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/SegmentedTrack.h"

#include <QString>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <vector>

namespace quarn::kit {

// The options of a segmented control: the type lists all its values with
// `allCases()` and names each with `title()`.
template <class Option>
concept QuarnSegmentedControlType = requires(const Option& option) {
    Option::allCases();
    QString(option.title());
    option == option;
};

// A pill of one segment per option, in the order of `allCases()`. A click
// writes the segment's option into `selection` and the selection capsule
// glides there; a change the owner makes moves the capsule at once.
template <QuarnSegmentedControlType Option>
class QuarnSegmentedControl : public QWidget {
public:
    explicit QuarnSegmentedControl(Binding<Option>& selection, QWidget* parent = nullptr)
        : QWidget(parent)
        , selection_(selection)
    {
        QStringList titles;
        for (const Option& option : Option::allCases()) {
            options_.push_back(option);
            titles << QString(option.title());
        }
        track_ = new SegmentedTrack(titles, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(track_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

        QObject::connect(track_, &SegmentedTrack::picked, this, [this](qsizetype index) {
            picking_ = true;
            selection_.set(options_[static_cast<std::size_t>(index)]);
            picking_ = false;
        });
        QObject::connect(&selection_, &BindingNotifier::changed, this, [this] { track_->select(selectedIndex(), picking_); });
        track_->select(selectedIndex(), false);
    }

    SegmentedTrack* track() const { return track_; }

private:
    qsizetype selectedIndex() const
    {
        const auto found = std::find(options_.begin(), options_.end(), selection_.value());
        return found == options_.end() ? -1 : std::distance(options_.begin(), found);
    }

    Binding<Option>& selection_;
    std::vector<Option> options_;
    SegmentedTrack* track_ = nullptr;
    bool picking_ = false;
};

} // namespace quarn::kit
