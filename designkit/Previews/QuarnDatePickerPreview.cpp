/*
 * Shows two date pickers, one for each model taken from KitDefaults, in a view of fixed size. The
 * constructor builds the pickers from the model bindings. On the first show, describe turns each
 * model's selected date into text for the standard output.
 */
#include "designkit/Previews/QuarnDatePickerPreview.h"

#include "core/Extensions/DateExtensions.h"
#include "designkit/Controls/QuarnDatePicker.h"
#include "designkit/Previews/PreviewSupport.h"
#include "designkit/Theme/KitDefaults.h"
#include "designkit/Theme/Metrics.h"

#include <QLabel>
#include <QTextStream>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr int pickerWidth = 320;

QString describe(const std::optional<QDateTime>& date)
{
    if (!date)
        return QStringLiteral("nil");
    // Going through milliseconds since the epoch keeps the instant, whatever time zone the
    // QDateTime carries. The text is then written in the current time zone.
    const Date moment{std::chrono::milliseconds(date->toMSecsSinceEpoch())};
    return QString::fromStdString(formatted(moment, DateFormat::dateTimeWithSeconds, TimeZone::current()));
}

} // namespace

QuarnDatePickerPreview::QuarnDatePickerPreview(QWidget* parent)
    : QWidget(parent)
    , model(KitDefaults::datePickerPreviewModel())
    , errorModel(KitDefaults::datePickerPreviewErrorModel())
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                               Metrics::defaultPadding);
    column->setAlignment(Qt::AlignLeading);
    column->addWidget(headlineLabel(QStringLiteral("Custom Date Picker Preview"), this));
    for (Binding<QuarnDatePickerModel>* picker : {&model, &errorModel}) {
        // The picker receives the clock function itself, not a time read once here.
        auto* view = new QuarnDatePicker(*picker, &QDateTime::currentDateTime, this);
        view->setFixedWidth(pickerWidth);
        column->addWidget(view);
    }
    column->addStretch();
    // With pickers 320 wide, a width of 400 leaves 80 pixels for the two side margins.
    setFixedSize(400, 300);
}

void QuarnDatePickerPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later show events stop here, so the dates are printed once, as the models hold them at the
    // first show.
    if (shown_)
        return;
    shown_ = true;
    QTextStream(stdout) << "model.selectedDate: " << describe(model.value().selectedDate()) << '\n'
                        << "errorModel.selectedDate: " << describe(errorModel.value().selectedDate()) << '\n';
}

} // namespace quarn::kit
