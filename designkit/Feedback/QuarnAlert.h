#pragma once

#include "designkit/Controls/Binding.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace quarn::kit {

class QuarnButton;

struct QuarnAlertButton {
    QString title;
    std::function<void()> onTap;
};

// What an alert card says and which buttons it offers.
struct QuarnAlertModel {
    QString title;
    QString subtitle;
    std::optional<QuarnAlertButton> okButton;
    std::optional<QuarnAlertButton> cancelButton;
};

// The kit's alert card: a heading, a message and up to two buttons, the
// cancelling one left of the confirming one. A button runs only its action;
// closing is the caller's business.
class QuarnAlert : public QWidget {
    Q_OBJECT
public:
    explicit QuarnAlert(QuarnAlertModel model, QWidget* parent = nullptr);

    const QuarnAlertModel& model() const { return model_; }
    QuarnButton* okButton() const { return okButton_; }
    QuarnButton* cancelButton() const { return cancelButton_; }

private:
    QuarnAlertModel model_;
    QuarnButton* okButton_ = nullptr;
    QuarnButton* cancelButton_ = nullptr;
};

// Presents an alert for `model` as a sheet on the window of `host` while
// `isPresented` is true; `onDismiss` runs after the sheet has gone.
QuarnAlert* quarnAlert(QWidget* host, Binding<bool>& isPresented, QuarnAlertModel model,
                       std::function<void()> onDismiss = {});

} // namespace quarn::kit
