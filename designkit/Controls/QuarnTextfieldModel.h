#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace quarn::kit {

// The value of a text field: what it shows, the text entered and its error
// state. Owners share it with a QuarnTextfield through a Binding.
struct QuarnTextfieldModel {
    // Each model has its own identity, also when made with every default.
    QUuid id = QUuid::createUuid();
    QString title;
    std::optional<QString> userInfo;
    QString text;
    QString placeholder;
    bool isRequired = false;
    QString error;
    bool shouldShowError = false;
    bool isMultiline = false;
    bool isSecure = false;
    bool showPassword = false;
    bool isDisabled = false;
    std::function<void()> onSubmit;

    // Hides the error, then shows it and answers false when the field is
    // required and its text is only white space. The text is left as it is.
    bool validateInput();
    // Shows or hides the error and stores `message` either way.
    void setErrorIfNeeded(bool showError, const QString& message);
};

} // namespace quarn::kit
