#include "designkit/Controls/CounterTextField.h"

#include "designkit/Controls/ArrowKeyHandler.h"
#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/CounterSteps.h"
#include "designkit/Controls/Shapes.h"
#include "designkit/Controls/SystemStyle.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <charconv>

namespace quarn::kit {

std::optional<std::int64_t> parseCounterText(QStringView text)
{
    const QByteArray latin = text.toLatin1();
    std::string_view digits(latin.constData(), static_cast<std::size_t>(latin.size()));
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed with its minus sign, so the smallest value is still in range.
    const std::string number = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

namespace {

constexpr int fieldWidth = 80;
constexpr int controlHeight = 20;
constexpr double chevronFrame = 10;
constexpr double chevronColumnRadius = 4;

AssetButton* makeChevron(const char* symbol, QWidget* parent)
{
    auto* button = new AssetButton(
        QuarnAssetType::systemName(QString::fromLatin1(symbol), ImageScale::small, SystemFont::body()), chevronFrame,
        chevronFrame, std::nullopt, 0, parent);
    // A click steps the value; the keyboard focus stays with the field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

CounterTextField::CounterTextField(Binding<std::int64_t>& value, std::int64_t step, std::int64_t minValue,
                                   QWidget* parent)
    : QWidget(parent)
    , value_(value)
    , step_(step)
    , minValue_(minValue)
    , textField_(new QLineEdit(this))
{
    auto* column = new RoundedFill(withOpacity(SystemColor::gray(), 0.1), chevronColumnRadius, this);
    column->setFixedHeight(controlHeight);
    auto* chevrons = new QVBoxLayout(column);
    chevrons->setContentsMargins(0, 0, 0, 0);
    chevrons->setSpacing(0);
    upButton_ = makeChevron("chevron.up", column);
    downButton_ = makeChevron("chevron.down", column);
    chevrons->addWidget(upButton_, 0, Qt::AlignCenter);
    chevrons->addWidget(downButton_, 0, Qt::AlignCenter);

    textField_->setFixedSize(fieldWidth, controlHeight);
    textField_->setAlignment(Qt::AlignCenter);
    textField_->setPlaceholderText(QString());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(textField_, 0, Qt::AlignVCenter);
    row->addWidget(column, 0, Qt::AlignVCenter);
    setFixedHeight(controlHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chevrons take no focus, so a click on one would pass the focus on
    // to the nearest ancestor that takes it (a scroll area, say) and the
    // arrow keys would stop stepping. The counter takes it for its field.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(textField_);

    new ArrowKeyHandler(value_, textField_);

    connect(upButton_, &QAbstractButton::clicked, this, [this] { value_.set(counterRaised(value_.value(), step_)); });
    connect(downButton_, &QAbstractButton::clicked, this,
            [this] { value_.set(counterLowered(value_.value(), step_, minValue_)); });
    connect(textField_, &QLineEdit::textEdited, this, &CounterTextField::typed);
    // What was typed gives way to the value once editing ends.
    connect(textField_, &QLineEdit::editingFinished, this, &CounterTextField::showValue);
    connect(&value_, &BindingNotifier::changed, this, [this] {
        if (!writingTypedText_)
            showValue();
    });
    showValue();
}

void CounterTextField::typed(const QString& text)
{
    const std::optional<std::int64_t> number = parseCounterText(text);
    if (!number)
        return;
    // The text stays as typed while the person types: the "1" of "1000"
    // must not turn into the floor under their fingers.
    const QScopedValueRollback writing(writingTypedText_, true);
    value_.set(std::max(*number, minValue_));
}

void CounterTextField::showValue()
{
    const QString shown = QString::number(value_.value());
    if (textField_->text() != shown)
        textField_->setText(shown);
}

void CounterTextField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (value_.value() < minValue_)
        value_.set(minValue_);
}

} // namespace quarn::kit
