#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace quarn::kit {

// The value of a text field.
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
};

} // namespace quarn::kit
