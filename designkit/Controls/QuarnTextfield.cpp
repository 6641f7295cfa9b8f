/*
 * Shows one field model as either a one-line input or a multi-line editor, with a caption and
 * optional help. Both inputs exist for the widget's whole life, and refresh fills both from the
 * model and shows the one that isMultiline selects. User edits and the eye toggle change the
 * model, whose changed signal runs refresh again, so the widgets follow the model instead of each
 * other. The help popover stands apart: it is built at its first opening and reads the model each
 * time it opens.
 */
#include "designkit/Controls/QuarnTextfield.h"

#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/Popover.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Controls/TextInput.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ImageResource.h"
#include "designkit/Theme/Metrics.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr int lineInputVerticalPadding = 6;
constexpr int lineInputTrailingPadding = 28; // room for the eye toggle
constexpr int errorLineSpacing = 4;
constexpr int editorHeight = 108;
constexpr int editorPadding = 8;
constexpr int popoverWidth = 450;
constexpr double infoIconSize = 15;
constexpr double eyeSymbolSize = 18;

// The symbol shows what a click will do: a slashed eye while the password is readable, a plain eye
// while it is masked.
QString eyeSymbol(bool showPassword)
{
    return showPassword ? QStringLiteral("eye.slash") : QStringLiteral("eye");
}

} // namespace

// The initialisers run in the order the fields are declared, and later ones use earlier ones as
// parents: linePart_, then lineBox_, then the input and the toggle. Reordering the fields in the
// class would pass on pointers that are not set yet.
QuarnTextfield::QuarnTextfield(Binding<QuarnTextfieldModel>& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , caption_(new FieldCaption(this))
    , infoButton_(new AssetButton(QuarnAssetType::resource(ImageResource::infoCircleFill()), infoIconSize,
                                  infoIconSize, Color::appGray(), 0, this))
    , linePart_(new QWidget(this))
    , lineBox_(new FieldBox(linePart_))
    , lineInput_(new QLineEdit(lineBox_))
    , passwordToggle_(new AssetButton(systemSymbol(eyeSymbol(false)), eyeSymbolSize, eyeSymbolSize,
                                      SystemColor::gray(), 0, lineBox_))
    , errorLine_(new QLabel(linePart_))
    , editorBox_(new FieldBox(this))
    , editor_(new QPlainTextEdit(editorBox_))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(Metrics::SpacingBetween::inputFieldTitleAndField));
    column->addWidget(caption_);
    caption_->addAccessory(infoButton_);

    // One-line input: the input fills the box, the toggle lies over its trailing end.
    auto* lineColumn = new QVBoxLayout(linePart_);
    lineColumn->setContentsMargins(0, 0, 0, 0);
    lineColumn->setSpacing(errorLineSpacing);
    auto* layers = new QGridLayout(lineBox_);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->addWidget(lineInput_, 0, 0);
    // Both widgets share cell (0, 0). The toggle was created after the input, so it is stacked
    // above it and receives the clicks on its area.
    layers->addWidget(passwordToggle_, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    passwordToggle_->layout()->setContentsMargins(0, 0, Metrics::defaultPadding, 0);
    makePlainTextInput(lineInput_, Color::textPrimary());
    lineInput_->setFont(Font::regular(QuarnFontSize::b2));
    // The wide right margin ends the text before the toggle. It applies to plain fields as well,
    // where the toggle is hidden.
    lineInput_->setContentsMargins(Metrics::defaultPadding, lineInputVerticalPadding, lineInputTrailingPadding,
                                   lineInputVerticalPadding);
    lineColumn->addWidget(lineBox_);
    // Reserves one caption line even when the error text is empty.
    errorLine_->setMinimumHeight(QFontMetrics(SystemFont::caption()).height());
    lineColumn->addWidget(errorLine_);
    column->addWidget(linePart_);

    auto* editorLayout = new QVBoxLayout(editorBox_);
    editorLayout->setContentsMargins(editorPadding, editorPadding, editorPadding, editorPadding);
    editorLayout->addWidget(editor_);
    // The layout's padding comes out of the box's height, so it is added twice: 108 + 2 * 8 = 124
    // leaves 108 for the editor.
    editorBox_->setFixedHeight(editorHeight + 2 * editorPadding);
    makePlainTextInput(editor_, Color::textPrimary());
    editor_->setFont(Font::regular(QuarnFontSize::b2));
    // Tab moves on to the next control, as from every other field: Qt offers
    // no other key out of an editor that takes Tab as text.
    editor_->setTabChangesFocus(true);
    column->addWidget(editorBox_);

    // textEdited is silent when refresh calls setText, so no comparison with the model is needed
    // here, unlike in the editor's handler below.
    connect(lineInput_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.modify([&](QuarnTextfieldModel& field) { field.text = text; }); });
    // textChanged also fires when refresh calls setPlainText. The comparison stops that text from
    // being written back to the model it came from, which would run refresh again from inside
    // itself.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = editor_->toPlainText();
        if (text != model_.value().text)
            model_.modify([&](QuarnTextfieldModel& field) { field.text = text; });
    });
    // The callback is copied into a local before the call, so it stays alive even if it replaces
    // the model that held it. An empty callback is skipped.
    connect(lineInput_, &QLineEdit::returnPressed, this, [this] {
        // Read at the moment of submitting: the owner may have replaced it.
        if (const std::function<void()> onSubmit = model_.value().onSubmit)
            onSubmit();
    });
    // Changes just the flag; the echo mode and the eye symbol follow when refresh runs.
    connect(passwordToggle_, &QAbstractButton::clicked, this, [this] {
        model_.modify([](QuarnTextfieldModel& field) { field.showPassword = !field.showPassword; });
        QTextStream(stdout) << "eye clicked\n";
    });
    connect(infoButton_, &QAbstractButton::clicked, this, &QuarnTextfield::showUserInfo);
    connect(&model_, &BindingNotifier::changed, this, &QuarnTextfield::refresh);
    refresh();
}

// Null until the help has been opened once. The body is here because turning a Popover pointer
// into a QFrame pointer needs the full Popover type, which the header merely declares.
QFrame* QuarnTextfield::userInfoPopover() const
{
    return popover_;
}

void QuarnTextfield::showUserInfo()
{
    // Built once and then reused. The callback given to the popover is the one place that lowers
    // shouldShowUserInfo_ again.
    if (popover_ == nullptr) {
        popover_ = new Popover(this, [this] { shouldShowUserInfo_ = false; });
        auto* layout = new QVBoxLayout(popover_);
        layout->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                                   Metrics::defaultPadding);
        popoverText_ = new QLabel(popover_);
        popoverText_->setWordWrap(true);
        popoverText_->setAlignment(Qt::AlignCenter);
        // Help text that contains markup is shown literally instead of being interpreted as rich
        // text.
        popoverText_->setTextFormat(Qt::PlainText);
        layout->addWidget(popoverText_);
        popover_->setFixedWidth(popoverWidth);
    }
    // The text is read at each opening and refresh does not touch it, so a change made while the
    // popover is open appears at the next opening.
    popoverText_->setText(model_.value().userInfo.value_or(QString()));
    popoverText_->setVisible(!popoverText_->text().isEmpty());
    // The popover's arrow side is its leading edge: it opens after the icon.
    shouldShowUserInfo_ = true;
    popover_->showBeside(infoButton_, infoButton_->rect(), PopoverSide::after);
}

// Runs once at construction and then after each change of the model. It must not disturb an input
// the user is typing in, hence the comparisons before the texts are set.
void QuarnTextfield::refresh()
{
    const QuarnTextfieldModel& field = model_.value();
    caption_->setTitle(field.title);
    caption_->setRequiredMarkVisible(field.isRequired);
    // Presence alone counts: an empty but present help text still shows the icon, and its popover
    // opens with the label hidden.
    infoButton_->setVisible(field.userInfo.has_value());

    linePart_->setVisible(!field.isMultiline);
    editorBox_->setVisible(field.isMultiline);

    // Setting even an equal text would move the cursor to the end, so typing in the middle of a
    // word would break after one letter.
    if (lineInput_->text() != field.text)
        lineInput_->setText(field.text);
    lineInput_->setPlaceholderText(field.placeholder);
    // showPassword matters just for secure fields: secure and not shown gives dots, secure and
    // shown gives plain text, and a field that is not secure is readable whatever the flag says.
    const bool masked = field.isSecure && !field.showPassword;
    lineInput_->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    lineInput_->setEnabled(!field.isDisabled);
    passwordToggle_->setVisible(field.isSecure);
    // The symbol is replaced only when its name differs, so ordinary keystrokes do not rebuild the
    // icon.
    if (symbolName(*passwordToggle_->asset()) != eyeSymbol(field.showPassword))
        passwordToggle_->setAsset(systemSymbol(eyeSymbol(field.showPassword)));
    lineBox_->setShowsError(field.shouldShowError);
    // The error line keeps its height while hidden, so the layout does not jump.
    setLabelText(errorLine_, field.error, SystemFont::caption(),
                 field.shouldShowError ? formFieldRed() : Color());

    // setPlainText resets the cursor and clears the undo history, so it is kept for text that did
    // not come from the editor itself.
    if (editor_->toPlainText() != field.text)
        editor_->setPlainText(field.text);
    editor_->setEnabled(!field.isDisabled);
    editorBox_->setShowsError(field.shouldShowError);
}

} // namespace quarn::kit
