/*
 * Builds a fixed-width card that asks for one value and passes it to the caller's action once it
 * validates. The two models are the state shared by the input field and the handlers:
 * configureInputModels() fills them at construction and at each showing, and the button or Return
 * leads to handlePrimaryAction(). A password that needs checking goes to a worker thread, and its
 * answer returns through finishPasswordCheck(). Hiding the card advances presentation_, which
 * makes an answer still on its way stale.
 */
#include "designkit/Feedback/QuarnInputAlert.h"
#include "designkit/Feedback/Sheet.h"

#include "core/Services/AuthenticationService.h"
#include "designkit/Controls/FileChooser.h"
#include "designkit/Controls/QuarnBrowseField.h"
#include "designkit/Controls/QuarnButton.h"
#include "designkit/Controls/QuarnTextfield.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <pwd.h>
#include <unistd.h>

namespace quarn::kit {

namespace {

constexpr int cardWidth = 600;
constexpr int cardPadding = 48;
constexpr int sectionSpacing = 48;
constexpr int headerSpacing = 20;
constexpr int inputSpacing = 24;
constexpr int inputAlertButtonWidth = 150;

// The card's column, always laid out at the card's fixed width. A layout is
// asked for its height at the width of the place its widget is offered,
// which is wider than the card when the card is centred in a wider column;
// wrapped lines measured at that width would come out short.
class CardColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    // The offered width is ignored: even in a 900 pixel column, text is measured for 600, which
    // leaves 504 between the two 48 pixel margins.
    int heightForWidth(int) const override { return QVBoxLayout::heightForWidth(cardWidth); }
};

// The common starting point for the member's first value and for every later reset, so the
// settings here hold in both cases.
QuarnBrowseFieldModel browseModelAtConstruction()
{
    QuarnBrowseFieldModel model;
    model.title = QString();
    model.buttonTitle = QStringLiteral("Browse");
    model.allowsDirectorySelection = true;
    model.allowFileSelection = true;
    return model;
}

std::string currentUserName()
{
    // getpwuid returns a record in storage it may reuse, so the name is copied out at once. A user
    // without an entry gives an empty name.
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_name ? entry->pw_name : std::string();
}

QLabel* messageLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Caller text is shown literally, even if it contains something that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    applyTint(label, Color::textPrimary());
    return label;
}

} // namespace

AccountCheck localAccountCheck()
{
    // The user name is looked up when the check runs, not when it is made, and each call uses a
    // service object of its own.
    return [](const std::string& password) {
        return AuthenticationService().authenticateUser(currentUserName(), password);
    };
}

// The button initialisers read configuration_, so it has to stay declared before the buttons in
// the class. The buttons start without a parent and get one when their row joins the card's
// layout.
QuarnInputAlert::QuarnInputAlert(Configuration configuration, AccountCheck accountCheck,
                                 std::shared_ptr<FileChooser> chooser, QWidget* parent)
    : QWidget(parent)
    , configuration_(std::move(configuration))
    , accountCheck_(std::move(accountCheck))
    , browseModel_(browseModelAtConstruction())
    , primaryButton_(new QuarnButton(configuration_.primaryButtonTitle, configuration_.primaryButtonIcon,
                                     std::nullopt, std::nullopt, QuarnButtonStyle::primary, std::nullopt,
                                     [this] { handlePrimaryAction(); }))
    , secondaryButton_(new QuarnButton(configuration_.secondaryButtonTitle, std::nullopt, std::nullopt,
                                       std::nullopt, QuarnButtonStyle::destructive, std::nullopt,
                                       [this] { handleCancel(); }))
{
    setFixedWidth(cardWidth);
    auto* card = new CardColumn(this);
    card->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    card->setSpacing(sectionSpacing);

    auto* header = new QVBoxLayout;
    header->setSpacing(headerSpacing);
    auto* title = messageLabel(configuration_.title, Font::custom(QStringLiteral("Poppins-Bold"), 20), this);
    header->addWidget(title);
    // The two kinds of subtitle are independent: with both set, the plain one stands above the
    // styled one.
    if (configuration_.subtitle)
        header->addWidget(
            messageLabel(*configuration_.subtitle, Font::custom(QStringLiteral("Poppins-Regular"), 14), this));
    if (configuration_.attributedSubtitle)
        header->addWidget(new StyledTextLabel(*configuration_.attributedSubtitle, this));
    if (configuration_.asset)
        header->addWidget(configuration_.asset(), 0, Qt::AlignHCenter);
    card->addLayout(header);

    auto* input = new QVBoxLayout;
    input->setSpacing(inputSpacing);
    // Only the field matching the input type is created; the other pointer stays null for the life
    // of the card.
    if (std::holds_alternative<BrowseField>(configuration_.inputType))
        input->addWidget(browseField_ = chooser ? new QuarnBrowseField(browseModel_, std::move(chooser))
                                                : new QuarnBrowseField(browseModel_));
    else
        input->addWidget(textField_ = new QuarnTextfield(inputModel_));
    auto* buttons = new QHBoxLayout;
    for (QuarnButton* button : {secondaryButton_, primaryButton_}) {
        button->setFixedWidth(inputAlertButtonWidth);
        buttons->addWidget(button);
    }
    input->addLayout(buttons);
    input->setAlignment(buttons, Qt::AlignHCenter);
    card->addLayout(input);

    appBackground(this);
    configureInputModels();
}

// Each branch builds a fresh model and replaces the old one whole, so typed text, a chosen path or
// an error from an earlier showing does not survive.
void QuarnInputAlert::configureInputModels()
{
    if (const auto* browse = std::get_if<BrowseField>(&configuration_.inputType)) {
        QuarnBrowseFieldModel model = browseModelAtConstruction();
        model.title = configuration_.inputTitle;
        model.placeholder = configuration_.inputPlaceholder;
        model.allowedContentTypes = browse->contentType;
        model.shouldShowWarning = browse->showWarning;
        browseModel_.set(std::move(model));
        return;
    }
    QuarnTextfieldModel model;
    model.title = configuration_.inputTitle;
    model.text = configuration_.editTextInitialValue.value_or(QString());
    model.placeholder = configuration_.inputPlaceholder;
    model.isRequired = true;
    model.isMultiline = configuration_.isMultiline;
    model.isSecure = std::holds_alternative<PasswordField>(configuration_.inputType);
    // Submitting from the field takes the same path as the primary button, including its guard
    // against a running check.
    model.onSubmit = [this] { handlePrimaryAction(); };
    inputModel_.set(std::move(model));
}

void QuarnInputAlert::handlePrimaryAction()
{
    // Return in the field while a check runs must not start a second one.
    if (checking_)
        return;
    // Calling an empty std::function throws, so a configuration without an action is skipped here.
    const auto accept = [this](const QString& value) {
        if (configuration_.onPrimaryAction)
            configuration_.onPrimaryAction(value);
    };
    if (std::holds_alternative<BrowseField>(configuration_.inputType)) {
        // Validation runs inside modify() because it works on a mutable model, and whatever it
        // records there has to go through the binding. An invalid input ends here, with the action
        // not called.
        const bool valid = browseModel_.modify([](QuarnBrowseFieldModel& model) { return model.validateInput(); });
        if (!valid)
            return;
        // The path is handed over before it is cleared; the other order would pass an empty one.
        accept(browseModel_.value().selectedPath);
        browseModel_.modify([](QuarnBrowseFieldModel& model) { model.selectedPath.clear(); });
        return;
    }
    const bool valid = inputModel_.modify([](QuarnTextfieldModel& model) { return model.validateInput(); });
    if (!valid)
        return;
    // A copy, so the value stays intact for the action and the worker whatever happens to the
    // model.
    const QString text = inputModel_.value().text;
    if (std::holds_alternative<PasswordField>(configuration_.inputType)) {
        if (configuration_.authenticatePassword)
            startPasswordCheck(text);
        else
            accept(text);
        return;
    }
    accept(text);
    inputModel_.modify([](QuarnTextfieldModel& model) { model.text.clear(); });
}

void QuarnInputAlert::startPasswordCheck(const QString& password)
{
    // Locks the card before the work starts, so no second submission can slip in between.
    setChecking(true);
    auto* watcher = new QFutureWatcher<bool>(this);
    // Remembers which showing asked. If the count is 0 now and the card is hidden meanwhile, it
    // becomes 1, and the answer for 0 is discarded.
    const quint64 presentation = presentation_;
    // Connected before setFuture() so that a check that finishes very quickly is not missed. With
    // this as the context object, the answer is handled on the card's own thread.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, presentation, password] {
        watcher->deleteLater();
        // The sheet closed (or appeared again) while the check ran.
        if (presentation != presentation_)
            return;
        finishPasswordCheck(password, watcher->result());
    });
    // The worker holds its own copies of the check and the password and never touches the card,
    // which may be destroyed first. An empty check counts as a refusal.
    watcher->setFuture(QtConcurrent::run(
        [check = accountCheck_, password = password.toStdString()] { return check && check(password); }));
}

void QuarnInputAlert::finishPasswordCheck(const QString& password, bool accepted)
{
    // Unlocking comes first: if the action hides the card, hideEvent() then finds no check in
    // progress.
    setChecking(false);
    if (accepted) {
        if (configuration_.onPrimaryAction)
            configuration_.onPrimaryAction(password);
        inputModel_.modify([](QuarnTextfieldModel& model) { model.text.clear(); });
    } else {
        // A refused password is left in the model with the error beside it, and the action is not
        // called.
        inputModel_.modify([](QuarnTextfieldModel& model) { model.setErrorIfNeeded(true, incorrectPasswordMessage); });
    }
    emit passwordCheckFinished();
}

// Keeps the flag, the field and both buttons in step. Changing checking_ alone would leave
// controls that disagree with it.
void QuarnInputAlert::setChecking(bool checking)
{
    checking_ = checking;
    inputModel_.modify([&](QuarnTextfieldModel& model) { model.isDisabled = checking; });
    primaryButton_->setEnabled(!checking);
    secondaryButton_->setEnabled(!checking);
}

void QuarnInputAlert::handleCancel()
{
    // Both models are cleared whichever one is in use, and before the callback, so the caller's
    // code already sees them empty.
    inputModel_.modify([](QuarnTextfieldModel& model) { model.text.clear(); });
    browseModel_.modify([](QuarnBrowseFieldModel& model) { model.selectedPath.clear(); });
    if (configuration_.onCancel)
        configuration_.onCancel();
}

void QuarnInputAlert::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance on restoring a minimised
    // window. Resetting then would wipe what the user has typed.
    if (event->spontaneous())
        return;
    configureInputModels();
}

void QuarnInputAlert::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // A stale answer never reaches finishPasswordCheck(), so the controls are unlocked here.
    // Resetting the models on the next showing would not enable the buttons again.
    ++presentation_;
    if (checking_)
        setChecking(false);
}

void quarnInputAlert(QWidget* host, Binding<bool>& isPresented, QuarnInputAlert* alert,
                     std::function<void()> onDismiss)
{
    presentAsSheet(host, isPresented, alert, std::move(onDismiss));
}

} // namespace quarn::kit
