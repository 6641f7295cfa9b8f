/*
 * Keeps a line edit, a clear button and the owner's search text in step through one binding.
 * Typing and clearing write to the binding, and its changed signal then runs refresh, which brings
 * the text, the font and the clear button up to date. Changes made by the owner take the same
 * path.
 */
#include "designkit/Controls/QuarnSearchBar.h"

#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Controls/TextInput.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ImageResource.h"
#include "designkit/Theme/Metrics.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace quarn::kit {

QuarnSearchBar::QuarnSearchBar(const QString& placeholder, Binding<QString>& searchText, bool showSearchIcon,
                               std::function<void()> onSubmit, QWidget* parent)
    : QWidget(parent)
    , searchText_(searchText)
    , onSubmit_(std::move(onSubmit))
    , field_(new QLineEdit(this))
    , clearButton_(new AssetButton(systemSymbol(QStringLiteral("xmark.circle.fill")), 22, 22, Color::appPrimary(),
                                   0, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Metrics::defaultPadding, 0, Metrics::defaultPadding, 0);
    row->setSpacing(Metrics::defaultSpacing);
    if (showSearchIcon) {
        searchIcon_ = new QuarnAsset(QuarnAssetType::resource(ImageResource::magnifyingGlass()), true, std::nullopt,
                                     24, Color::appPrimary(), ContentMode::fit, this);
        row->addWidget(searchIcon_);
    }
    makePlainTextInput(field_, Color::textPrimary());
    field_->setPlaceholderText(placeholder);
    row->addWidget(field_, 1);
    row->addWidget(clearButton_);

    setFixedHeight(static_cast<int>(Metrics::Height::inputField));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);

    // textEdited fires for the user's edits but not for setText, so refresh can fill the field
    // without writing the text back.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { searchText_.set(text); });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        // Calling an empty std::function would throw, and an empty one is the default.
        if (onSubmit_)
            onSubmit_();
    });
    connect(clearButton_, &QAbstractButton::clicked, this, [this] { searchText_.set(QString()); });
    connect(&searchText_, &BindingNotifier::changed, this, &QuarnSearchBar::refresh);
    refresh();
}

void QuarnSearchBar::refresh()
{
    const QString& text = searchText_.value();
    // setText moves the cursor to the end. After a keystroke the field and the binding already
    // agree, so skipping the call leaves the cursor where the user is typing, for example in the
    // middle of a word.
    if (field_->text() != text)
        field_->setText(text);
    // The placeholder is set in the medium face, typed text in the regular one.
    field_->setFont(text.isEmpty() ? Font::medium(QuarnFontSize::b2) : Font::regular(QuarnFontSize::b2));
    clearButton_->setVisible(!text.isEmpty());
}

void QuarnSearchBar::paintEvent(QPaintEvent*)
{
    paintFieldOutline(this, Color::strokeColor());
}

} // namespace quarn::kit
