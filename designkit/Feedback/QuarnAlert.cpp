/*
 * Builds an alert card from a model and, through quarnAlert(), hands it to a sheet bound to a
 * flag. The card stacks a title, a message and a centred row of the buttons the model holds. Each
 * button is given its model's action as it is, so nothing in the card itself changes the flag.
 */
#include "designkit/Feedback/QuarnAlert.h"

#include "designkit/Controls/QuarnButton.h"
#include "designkit/Feedback/Sheet.h"
#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr int columnSpacing = 32;
constexpr int columnWidth = 400;
constexpr int verticalPadding = 20;
constexpr int horizontalPadding = 32;
constexpr int buttonSpacing = 20;
constexpr int alertButtonWidth = 120;

// The label is returned without a parent and gets one when the caller adds it to the card's
// layout. Plain text format makes markup in a message appear literally.
QLabel* cardText(const QString& text, const QFont& font, Qt::Alignment alignment)
{
    // An alert's message can quote a file or a tool at any length.
    auto* label = new QLabel(boundedParagraph(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setAlignment(alignment);
    applyTint(label, Color::textPrimary());
    return label;
}

} // namespace

QuarnAlert::QuarnAlert(QuarnAlertModel model, QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    column->setSpacing(columnSpacing);
    // The margins lie inside the widget, so they are added to the column: 400 + 2 * 32 = 464.
    setFixedWidth(columnWidth + 2 * horizontalPadding);
    // Centring the item gives the title its natural width, whereas the message below takes the
    // full column and centres its lines within it.
    column->addWidget(cardText(model_.title, Font::custom(QStringLiteral("Poppins-SemiBold"), 18),
                               Qt::AlignLeading | Qt::AlignVCenter),
                      0, Qt::AlignHCenter);
    column->addWidget(cardText(model_.subtitle, Font::custom(QStringLiteral("Poppins-Regular"), 16), Qt::AlignHCenter));

    auto* row = new QHBoxLayout;
    row->setSpacing(buttonSpacing);
    // A button missing from the model takes no place in the row, and its accessor then returns
    // null, which callers must expect.
    const auto addButton = [&](const std::optional<QuarnAlertButton>& button, QuarnButtonStyle style) -> QuarnButton* {
        if (!button)
            return nullptr;
        auto* made = new QuarnButton(button->title, std::nullopt, std::nullopt, std::nullopt, style, std::nullopt,
                                     button->onTap);
        made->setFixedWidth(alertButtonWidth);
        row->addWidget(made);
        return made;
    };
    // The order of these two calls is the order from left to right.
    cancelButton_ = addButton(model_.cancelButton, QuarnButtonStyle::destructive);
    okButton_ = addButton(model_.okButton, QuarnButtonStyle::primary);
    column->addLayout(row);
    column->setAlignment(row, Qt::AlignHCenter);
}

QuarnAlert* quarnAlert(QWidget* host, Binding<bool>& isPresented, QuarnAlertModel model,
                       std::function<void()> onDismiss)
{
    // Made without a parent; the returned pointer lets the caller reach the card and its buttons.
    auto* alert = new QuarnAlert(std::move(model));
    presentAsSheet(host, isPresented, alert, std::move(onDismiss));
    return alert;
}

} // namespace quarn::kit
