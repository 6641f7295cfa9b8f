/*
 * Edits a date held in a bound model through three routes that all end in pick: a click on the
 * box, a day chosen in the date entry, and the clear symbol. pick writes the model, and refresh
 * copies the model back into the widgets, so the widgets never hold state of their own that
 * counts. shownMoment_ links the two directions, since it lends its time of day to the next day
 * chosen in the entry.
 */
#include "designkit/Controls/QuarnDatePicker.h"

#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Metrics.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr double calendarIconSize = 22;
constexpr double clearIconSize = 16;

} // namespace

QuarnDatePicker::QuarnDatePicker(Binding<QuarnDatePickerModel>& model, Clock clock, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , clock_(std::move(clock))
    , caption_(new FieldCaption(this))
    , box_(new FieldBox(this))
    , placeholder_(new QLabel(box_))
    , dateEntry_(new QDateEdit(box_))
    , clearButton_(new AssetButton(systemSymbol(QStringLiteral("xmark.circle.fill")), clearIconSize, clearIconSize,
                                   Color::appPrimary(), 0, box_))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(Metrics::SpacingBetween::inputFieldTitleAndField));
    column->addWidget(caption_);
    column->addWidget(box_);

    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(Metrics::defaultPadding, 0, Metrics::defaultPadding, 0);
    row->setSpacing(Metrics::defaultSpacing);
    row->addWidget(new QuarnAsset(systemSymbol(QStringLiteral("calendar")), true, std::nullopt, calendarIconSize,
                                  Color::appPlaceholder(), ContentMode::fit, box_));
    // The placeholder and the date entry lie on one another; one shows at a time.
    auto* layers = new QGridLayout;
    layers->addWidget(placeholder_, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
    layers->addWidget(dateEntry_, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
    row->addLayout(layers);
    row->addStretch();
    row->addWidget(clearButton_);

    setLabelText(placeholder_, QString(), SystemFont::body(), Color::appPlaceholder());
    dateEntry_->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    dateEntry_->setCalendarPopup(true);
    dateEntry_->setFocusPolicy(Qt::NoFocus);
    dateEntry_->setFont(SystemFont::body());
    // Hidden layers keep their place in the layout, so the row does not change size when the
    // placeholder and the date entry swap.
    for (QWidget* layer : {static_cast<QWidget*>(placeholder_), static_cast<QWidget*>(dateEntry_)}) {
        QSizePolicy policy = layer->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        layer->setSizePolicy(policy);
    }

    box_->installEventFilter(this);
    // The entry reports only a day, so the time comes from the moment last shown. If 3 May 00:00
    // is shown and 1 May is chosen, 1 May 00:00 is stored as the raw date.
    connect(dateEntry_, &QDateEdit::dateChanged, this,
            [this](const QDate& day) { pick(QDateTime(day, shownMoment_.time())); });
    connect(clearButton_, &QAbstractButton::clicked, this, [this] { pick(std::nullopt); });
    connect(&model_, &BindingNotifier::changed, this, &QuarnDatePicker::refresh);
    refresh();
}

// The release must still lie inside the box, so a press that is dragged out of it picks nothing.
bool QuarnDatePicker::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the box outside the date entry and the clear symbol picks now.
    if (watched == box_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        box_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
        pick(clock_());
    // The filter only observes: the base method returns false, and the release still goes on to
    // the box.
    return QWidget::eventFilter(watched, event);
}

void QuarnDatePicker::pick(std::optional<QDateTime> moment)
{
    // Disabling the box in refresh is not enough, because an event filter runs before a disabled
    // widget discards its mouse events. This check covers all three routes.
    if (model_.value().isDisabled)
        return;
    model_.modify([&](QuarnDatePickerModel& picker) { picker.setSelectedDate(std::move(moment)); });
    // A pick of the moment already held changes and announces nothing, yet
    // the entry must give up the day picked for the day of the selected date.
    refresh();
}

void QuarnDatePicker::refresh()
{
    const QuarnDatePickerModel& model = model_.value();
    caption_->setVisible(model.title.has_value());
    caption_->setTitle(model.title.value_or(QString()));
    caption_->setTitleColor(model.isDisabled ? Color::appPlaceholder() : Color::textPrimary());
    caption_->setRequiredMarkVisible(model.isRequired);

    box_->setShowsError(model.shouldShowError);
    box_->setEnabled(!model.isDisabled);
    placeholder_->setText(model.placeholder);
    placeholder_->setVisible(model.showPlaceholderView);
    dateEntry_->setVisible(model.showDatePickerView);

    // The clock is read once, so the cap on the date and the fallback below use the same moment.
    const QDateTime now = clock_();
    // With no date picked the entry is set to the current moment, though the model's flags decide
    // whether it is visible.
    shownMoment_ = model.selectedDate(now).value_or(now);
    // Setting the date emits dateChanged when the day differs, and that would call pick. Without
    // the blocker, showing today as the fallback would store a date nobody chose, and a capped
    // date would overwrite the raw one.
    const QSignalBlocker quiet(dateEntry_);
    dateEntry_->setDate(shownMoment_.date());
}

} // namespace quarn::kit
