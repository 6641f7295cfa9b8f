/*
 * Builds five text field models, each in its own binding, and shows them in a column as a label
 * above a control. The models are complete before the constructor's body runs, so each control is
 * created from a binding that already holds its title, flags and texts. A table in the body pairs
 * the labels with the bindings and sets their order on screen.
 */
#include "designkit/Previews/QuarnTextFieldPreview.h"

#include "designkit/Controls/QuarnTextfield.h"
#include "designkit/Previews/PreviewSupport.h"
#include "designkit/Theme/Metrics.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

// A fresh field with every flag off, then `adjust`ed.
QuarnTextfieldModel demoField(QString title, QString placeholder,
                              const std::function<void(QuarnTextfieldModel&)>& adjust = {})
{
    QuarnTextfieldModel field;
    field.title = std::move(title);
    field.placeholder = std::move(placeholder);
    // Runs last, so an adjustment can also replace the title or placeholder. The default `adjust`
    // is an empty std::function, and calling that would throw, hence the test.
    if (adjust)
        adjust(field);
    return field;
}

} // namespace

QuarnTextFieldPreview::QuarnTextFieldPreview(QWidget* parent)
    : QWidget(parent)
    , normalField(demoField(QStringLiteral("Username"), QStringLiteral("Enter your username")))
    , disabledField(demoField(QStringLiteral("Username"), QStringLiteral("Enter your username"),
                              [](QuarnTextfieldModel& field) {
                                  field.text = QStringLiteral("Serial NUmber of MAc");
                                  field.isDisabled = true;
                              }))
    , secureField(demoField(QStringLiteral("Password"), QStringLiteral("Enter your password"),
                            [](QuarnTextfieldModel& field) {
                                field.userInfo = QStringLiteral(
                                    "Password is a very good and neat way to lock away your secrets.");
                                field.isRequired = true;
                                field.isSecure = true;
                            }))
    , errorField(demoField(QStringLiteral("Email"), QStringLiteral("Enter your email"),
                           [](QuarnTextfieldModel& field) {
                               field.isRequired = true;
                               field.error = QStringLiteral("Invalid email format");
                               // The message and the flag that shows it are separate fields of the
                               // model, so the demo sets both.
                               field.shouldShowError = true;
                           }))
    , multilineField(demoField(QStringLiteral("Description"), QStringLiteral("Enter a short description"),
                               [](QuarnTextfieldModel& field) { field.isMultiline = true; }))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop);
    column->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                               Metrics::defaultPadding);
    column->addWidget(headlineLabel(QStringLiteral("QuarnTextField"), this), 0, Qt::AlignHCenter);
    // Pointers to the members, so that each control is built from the binding callers can reach
    // and not from a copy held in this local table.
    const std::pair<const char*, Binding<QuarnTextfieldModel>*> sections[]{
        {"Normal Field", &normalField},
        {"Diabled Field with Text", &disabledField},
        {"Secure Field (with toggle)", &secureField},
        {"Field with Error", &errorField},
        {"Multiline Field", &multilineField},
    };
    for (const auto& [label, model] : sections) {
        // Created without a parent: addLayout below hands it to `column`. The label and the
        // control are children of this widget from the start.
        auto* section = new QVBoxLayout;
        section->setSpacing(Metrics::defaultSpacing);
        section->addWidget(headlineLabel(QString::fromLatin1(label), this));
        section->addWidget(new QuarnTextfield(*model, this));
        column->addLayout(section);
    }
    // An explicit minimum takes the place of the one the layout would work out, so it needs
    // another look when sections are added.
    setMinimumHeight(700);
}

} // namespace quarn::kit
