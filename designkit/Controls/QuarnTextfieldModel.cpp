/*
 * Works out a text field's error state, either from its own text or as the caller dictates.
 */
#include "designkit/Controls/QuarnTextfieldModel.h"

namespace quarn::kit {

bool QuarnTextfieldModel::validateInput()
{
    shouldShowError = false;
    if (!isRequired || !text.trimmed().isEmpty())
        return true;
    // `error` keeps its earlier message; only its visibility changes.
    shouldShowError = true;
    return false;
}

void QuarnTextfieldModel::setErrorIfNeeded(bool showError, const QString& message)
{
    shouldShowError = showError;
    error = message;
}

} // namespace quarn::kit
