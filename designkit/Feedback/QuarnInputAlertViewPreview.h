#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/QuarnTextfieldModel.h"
#include "designkit/Feedback/QuarnInputAlert.h"
#include "designkit/Feedback/StyledText.h"

#include <QWidget>

namespace quarn::kit {

// Demonstrates the input prompt: a text prompt and two password prompts
// with styled messages.
class QuarnInputAlertViewPreview : public QWidget {
    Q_OBJECT
public:
    explicit QuarnInputAlertViewPreview(QWidget* parent = nullptr);

    QList<QuarnInputAlert*> prompts() const { return prompts_; }

private:
    Binding<QuarnTextfieldModel> inputModel_;
    StyledText subtitle_;
    StyledText attributedSubtitle_;
    QList<QuarnInputAlert*> prompts_;
};

} // namespace quarn::kit
