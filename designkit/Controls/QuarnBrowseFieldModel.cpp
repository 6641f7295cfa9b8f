/*
 * Sets the flag and text with which a browse field's value reports an error, drawing nothing
 * itself.
 */
#include "designkit/Controls/QuarnBrowseFieldModel.h"

namespace quarn::kit {

bool QuarnBrowseFieldModel::validateInput()
{
    shouldShowError = selectedPath.trimmed().isEmpty();
    return !shouldShowError;
}

void QuarnBrowseFieldModel::setErrorIfNeeded(bool showError, const QString& message)
{
    shouldShowError = showError;
    error = message;
}

} // namespace quarn::kit
