#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/QuarnBrowseFieldModel.h"
#include "designkit/Controls/QuarnTextfieldModel.h"
#include "designkit/Feedback/StyledText.h"
#include "designkit/Theme/QuarnAsset.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarn::kit {

class QuarnButton;
class QuarnTextfield;
class QuarnBrowseField;
class FileChooser;

// Whether `password` is the password of the account running the program.
// Called on a worker thread; it may take its time (a wrong password is
// answered after a delay).
using AccountCheck = std::function<bool(const std::string& password)>;

// Asks the core's AuthenticationService about the user running the program.
AccountCheck localAccountCheck();

// The kit's modal prompt for one value: free text, a password or a path,
// above a secondary and a primary button. It hands an accepted value to the
// caller's action and never closes itself.
class QuarnInputAlert : public QWidget {
    Q_OBJECT
public:
    struct BrowseField {
        std::optional<std::vector<SupportedFileExtensions>> contentType;
        bool showWarning = true;
        friend bool operator==(const BrowseField&, const BrowseField&) = default;
    };
    struct TextField {
        friend bool operator==(const TextField&, const TextField&) = default;
    };
    struct PasswordField {
        friend bool operator==(const PasswordField&, const PasswordField&) = default;
    };
    using InputType = std::variant<BrowseField, TextField, PasswordField>;

    struct Configuration {
        QString title;
        std::optional<QString> subtitle;
        std::optional<StyledText> attributedSubtitle;
        std::optional<QString> editTextInitialValue;
        // Makes the image under the messages, when there is one.
        std::function<QWidget*()> asset;
        InputType inputType = TextField{};
        bool isMultiline = false;
        QString inputTitle;
        QString inputPlaceholder;
        bool authenticatePassword = false;
        std::optional<QuarnAssetType> primaryButtonIcon;
        QString primaryButtonTitle;
        QString secondaryButtonTitle;
        std::function<void(const QString&)> onPrimaryAction;
        std::function<void()> onCancel;
    };

    static inline const QString incorrectPasswordMessage =
        QStringLiteral("Incorrect password. Try again or click Skip to continue with limited access.");

    explicit QuarnInputAlert(Configuration configuration, AccountCheck accountCheck = localAccountCheck(),
                             std::shared_ptr<FileChooser> chooser = nullptr, QWidget* parent = nullptr);

    // Starts the prompt afresh: called each time the card appears.
    void configureInputModels();
    void handlePrimaryAction();
    void handleCancel();

    Binding<QuarnTextfieldModel>& inputModel() { return inputModel_; }
    Binding<QuarnBrowseFieldModel>& browseModel() { return browseModel_; }
    // Whether an account check is under way; the field and buttons are off meanwhile.
    bool isCheckingPassword() const { return checking_; }

    QuarnTextfield* textField() const { return textField_; }
    QuarnBrowseField* browseField() const { return browseField_; }
    QuarnButton* primaryButton() const { return primaryButton_; }
    QuarnButton* secondaryButton() const { return secondaryButton_; }

signals:
    // After an account check has answered and its answer was applied.
    void passwordCheckFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startPasswordCheck(const QString& password);
    void finishPasswordCheck(const QString& password, bool accepted);
    void setChecking(bool checking);

    Configuration configuration_;
    AccountCheck accountCheck_;
    Binding<QuarnTextfieldModel> inputModel_;
    Binding<QuarnBrowseFieldModel> browseModel_;
    bool checking_ = false;
    // Counts presentations; a check answering for an earlier one is dropped.
    quint64 presentation_ = 0;
    QuarnTextfield* textField_ = nullptr;
    QuarnBrowseField* browseField_ = nullptr;
    QuarnButton* primaryButton_;
    QuarnButton* secondaryButton_;
};

// Presents `alert` as a sheet on the window of `host` while `isPresented` is
// true; `onDismiss` runs after the sheet has gone. The prompt never writes
// the binding: the caller closes it from its own actions, or the platform's
// dismissal of the sheet (Escape) does, clearing it.
void quarnInputAlert(QWidget* host, Binding<bool>& isPresented, QuarnInputAlert* alert,
                     std::function<void()> onDismiss = {});

} // namespace quarn::kit
