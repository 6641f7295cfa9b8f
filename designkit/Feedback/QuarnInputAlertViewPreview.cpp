/*
 * Builds a column of three sample prompts, one for text and two for passwords, with a line between
 * neighbours. The styled messages are put together first, a local helper then turns each set of
 * texts into a configured QuarnInputAlert, and the finished cards are kept in prompts_ for the
 * layout loop and for callers. The cards stand directly in the column instead of being presented
 * as sheets.
 */
#include "designkit/Feedback/QuarnInputAlertViewPreview.h"

#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"

#include <QFrame>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr int promptSpacing = 24;

// Starts from the body font and changes only size and weight, so the emphasised runs keep its
// family.
QFont systemFont(QFont::Weight weight)
{
    QFont font = SystemFont::body();
    setPointSize(font, 14);
    font.setWeight(weight);
    return font;
}

QFrame* divider()
{
    // Made without a parent; the layout it is added to gives it one.
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

QuarnInputAlertViewPreview::QuarnInputAlertViewPreview(QWidget* parent)
    : QWidget(parent)
{
    inputModel_.modify([](QuarnTextfieldModel& model) {
        model.title = QStringLiteral("Template name");
        model.placeholder = QStringLiteral("Template name");
    });
    // Runs are joined as they stand, so the spaces between words belong to the runs: these read
    // "You must enable Full Disk Access to proceed." Only the middle run brings its own font.
    subtitle_.runs = {{QStringLiteral("You must enable "), std::nullopt},
                      {QStringLiteral("Full Disk Access"), systemFont(QFont::Bold)},
                      {QStringLiteral(" to proceed."), std::nullopt}};
    // The two line breaks closing the first run put an empty line before the bold "Please Note:".
    attributedSubtitle_.runs = {
        {QStringLiteral("Some plugins in QUARN VESK require administrator privileges. Please select an "
                        "administrator user and enter that user's password below.\n\n"),
         std::nullopt},
        {QStringLiteral("Please Note:"), systemFont(QFont::DemiBold)},
        {QStringLiteral(" If you do not have access to the administrator password, or prefer not to enable Full "
                        "Disk Access now, you can click Skip to continue using QUARN VESK without this feature, "
                        "with limited results."),
         systemFont(QFont::Normal)},
    };

    // Takes its arguments by value, so the styled messages are copied and the members stay filled.
    // Fields not set here keep their defaults: authenticatePassword is false, so the password
    // samples start no account check, and without onCancel the Cancel button only clears the
    // input.
    const auto prompt = [](QString title, std::optional<QString> subtitle, std::optional<StyledText> styled,
                           QuarnInputAlert::InputType type, bool multiline, QString inputTitle,
                           QString placeholder, QString icon, QString primary) {
        QuarnInputAlert::Configuration configuration;
        configuration.title = std::move(title);
        configuration.subtitle = std::move(subtitle);
        configuration.attributedSubtitle = std::move(styled);
        configuration.inputType = type;
        configuration.isMultiline = multiline;
        configuration.inputTitle = std::move(inputTitle);
        configuration.inputPlaceholder = std::move(placeholder);
        configuration.primaryButtonIcon = systemSymbol(icon);
        configuration.primaryButtonTitle = std::move(primary);
        configuration.secondaryButtonTitle = QStringLiteral("Cancel");
        // Accepts any valid value and does nothing with it.
        configuration.onPrimaryAction = [](const QString&) {};
        return new QuarnInputAlert(std::move(configuration));
    };
    // The demo's password prompts mask what is typed, as every password entry must.
    prompts_ = {
        prompt(QStringLiteral("Save Template"), QStringLiteral("Do you want to save this\nas a new template?"),
               std::nullopt, QuarnInputAlert::TextField{}, true, QStringLiteral("Template Name"),
               QStringLiteral("Enter template name"), QStringLiteral("square.and.arrow.down"),
               QStringLiteral("Save Template")),
        prompt(QStringLiteral("Permissions Required"), std::nullopt, subtitle_, QuarnInputAlert::PasswordField{}, false,
               QStringLiteral("Admin Password"), QStringLiteral("Enter password"), QStringLiteral("lock.shield"),
               QStringLiteral("Continue")),
        prompt(QStringLiteral("Permissions Required"), std::nullopt, attributedSubtitle_,
               QuarnInputAlert::PasswordField{}, false, QStringLiteral("Admin Password"),
               QStringLiteral("Enter password"), QStringLiteral("lock.shield"), QStringLiteral("Continue")),
    };

    auto* column = new QVBoxLayout(this);
    column->setSpacing(promptSpacing);
    for (QuarnInputAlert* alert : prompts_) {
        // The line goes before every card but the first, so three cards get two lines and none at
        // the edges.
        if (alert != prompts_.front())
            column->addWidget(divider());
        // Adding the card also makes it a child of this widget. Centring keeps it in the middle
        // when the column is wider than the card.
        column->addWidget(alert, 0, Qt::AlignHCenter);
    }
}

} // namespace quarn::kit
