/*
 * Shows a filterable list of checkboxes that stays in step with a set of ids owned elsewhere. A
 * change of the search text runs refilter(), which throws the list body away and builds it again
 * for the matching options. A change of the id set, from a checkbox, the capsule button or the
 * owner, runs refresh(), which copies the set back into the per-checkbox flags and picks the
 * capsule button's label. The flags and the set update each other, and a comparison in the flag
 * handler ends that circle.
 */
#include "designkit/Controls/QuarnListSelectionView.h"

#include "designkit/Controls/FormField.h"
#include "designkit/Controls/NoDataView.h"
#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/QuarnCheckbox.h"
#include "designkit/Controls/QuarnSearchBar.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Metrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace quarn::kit {

namespace {

constexpr int rowSpacing = 12;
constexpr int listVerticalPadding = 12;
constexpr double selectAllHeight = 24;

} // namespace

// selectedOptionIds is held by reference, so the owner's binding must outlive the use of this
// view. The closing refilter() builds the first body, since no signal has fired yet.
QuarnListSelectionView::QuarnListSelectionView(QString title, std::vector<ListSelectionItem> options,
                                               Binding<OptionIds>& selectedOptionIds, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , selectedOptionIds_(selectedOptionIds)
    , title_(new QLabel(this))
    , selectAll_(new QuarnCapsuleButton(QStringLiteral("Select All"), Font::regular(QuarnFontSize::b3),
                                        Color::textPrimary(), withOpacity(Color::appPlaceholder(), 0.3),
                                        selectAllHeight, [this] { toggleAllFiltered(); }, this))
    , searchBar_(new QuarnSearchBar(QStringLiteral("Search..."), searchQuery, true, {}, this))
    , column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                                Metrics::defaultPadding);
    column_->setSpacing(Metrics::defaultSpacing);
    auto* header = new QHBoxLayout;
    // A QLabel guesses the format by default; plain text keeps markup characters in a title
    // visible as typed.
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    title_->setFont(Font::medium(QuarnFontSize::b2));
    header->addWidget(title_);
    header->addStretch();
    header->addWidget(selectAll_);
    column_->addLayout(header);
    column_->addWidget(searchBar_);
    setAttribute(Qt::WA_TranslucentBackground);

    connect(&searchQuery, &BindingNotifier::changed, this, &QuarnListSelectionView::refilter);
    connect(&selectedOptionIds_, &BindingNotifier::changed, this, &QuarnListSelectionView::refresh);
    refilter();
}

std::vector<ListSelectionItem> QuarnListSelectionView::filteredOptions() const
{
    const QString& query = searchQuery.value();
    if (query.isEmpty())
        return options_;
    std::vector<ListSelectionItem> shown;
    // Matches keep the order of options_, which the checkboxes follow. A query of "an" keeps
    // "Anna" and "Jan" but drops "Tom".
    std::ranges::copy_if(options_, std::back_inserter(shown), [&](const ListSelectionItem& option) {
        return option.title.contains(query, Qt::CaseInsensitive);
    });
    return shown;
}

bool QuarnListSelectionView::allFilteredSelected() const
{
    const std::vector<ListSelectionItem> shown = filteredOptions();
    const OptionIds& chosen = selectedOptionIds_.value();
    // all_of is true for an empty range, so the first test is what makes a search without matches
    // count as not selected.
    return !shown.empty() &&
           std::ranges::all_of(shown, [&](const ListSelectionItem& option) { return chosen.contains(option.id); });
}

void QuarnListSelectionView::toggleAllFiltered()
{
    // Decided once, before the writes, because each write can change the answer. With A and B
    // shown and both chosen, erasing A makes allFilteredSelected() false, and asking again would
    // leave B chosen.
    const bool deselect = allFilteredSelected();
    // One write per option, so the owner hears each of them.
    for (const ListSelectionItem& option : filteredOptions())
        selectedOptionIds_.modify([&](OptionIds& chosen) {
            if (deselect)
                chosen.erase(option.id);
            else
                chosen.insert(option.id);
        });
}

void QuarnListSelectionView::refilter()
{
    delete body_; // only the search bar, outside it, changes the search
    // Deleting the body also destroyed the checkboxes and the flags parented to them, so the
    // stored pointers must go before refresh() walks ticks_ again.
    checkboxes_.clear();
    ticks_.clear();
    tickIds_.clear();
    noData_ = nullptr;

    const std::vector<ListSelectionItem> shown = filteredOptions();
    if (shown.empty()) {
        noData_ = new NoDataView(QStringLiteral("No Records Found"), this);
        body_ = noData_;
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from checkbox to checkbox
        auto* rows = new QWidget;
        auto* stack = new QVBoxLayout(rows);
        stack->setContentsMargins(0, listVerticalPadding, 0, listVerticalPadding);
        stack->setSpacing(rowSpacing);
        const OptionIds& chosen = selectedOptionIds_.value();
        for (const ListSelectionItem& option : shown) {
            auto* tick = new Binding<bool>(chosen.contains(option.id));
            auto* checkbox = new QuarnCheckbox(option.title, *tick, rows);
            // The checkbox works on this flag, so making it the flag's parent ends both together
            // when the body is deleted.
            tick->setParent(checkbox);
            // The checkbox writes the flipped flag; whatever it writes, the
            // option's membership flips.
            connect(tick, &BindingNotifier::changed, this, [this, tick, id = option.id] {
                // When refresh() sets a flag, it already agrees with the set and nothing is
                // written back. After a click they differ: for an id not yet chosen the flag turns
                // true, erase() returns 0 and the id is inserted.
                if (tick->value() != selectedOptionIds_.value().contains(id))
                    selectedOptionIds_.modify([&](OptionIds& ids) {
                        if (!ids.erase(id))
                            ids.insert(id);
                    });
            });
            stack->addWidget(checkbox, 0, Qt::AlignLeading);
            checkboxes_.push_back(checkbox);
            ticks_.push_back(tick);
            tickIds_.push_back(option.id);
        }
        // The rows widget is stretched to the viewport, so this takes up the spare height and
        // keeps a short list at the top.
        stack->addStretch();
        // The layout has to be on the widget before setWidget(), which also makes the scroll area
        // its owner.
        scroll->setWidget(rows);
        scroll->viewport()->setAutoFillBackground(false);
        body_ = scroll;
    }
    column_->addWidget(body_, 1);
    // The label depends on the search too. With only A chosen out of A and B it offers to select,
    // but once the search leaves A alone it offers to deselect.
    refresh();
}

void QuarnListSelectionView::refresh()
{
    const OptionIds& chosen = selectedOptionIds_.value();
    // ticks_ and tickIds_ run in parallel, one entry per checkbox, and must be filled and cleared
    // together.
    for (std::size_t index = 0; index < ticks_.size(); ++index)
        ticks_[index]->set(chosen.contains(tickIds_[index]));
    const QString action = allFilteredSelected() ? QStringLiteral("Deselect All") : QStringLiteral("Select All");
    if (selectAll_->text() != action) {
        selectAll_->setText(action);
        // The two labels differ in width, so the layout is told to ask for the size again.
        selectAll_->updateGeometry();
    }
}

void QuarnListSelectionView::paintEvent(QPaintEvent*)
{
    paintFieldOutline(this, Color::strokeColor());
}

} // namespace quarn::kit
