/*
 * Builds a clickable row from a picture and a label, with the picture chosen by the selected
 * state. A click only runs the stored action; the look changes when the owner calls setSelected(),
 * which swaps the picture widget for a new one from makeImage(). The child widgets do the drawing
 * and let mouse events through to the button.
 */
#include "designkit/Controls/QuarnRadioButton.h"

#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ImageResource.h"
#include "designkit/Theme/QuarnAsset.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quarn::kit {

namespace {

constexpr int titleSpacing = 8;
constexpr double imageSize = 24;

// Gray in the light scheme, orange in the dark.
Color radioImageColor()
{
    return Color(Color::appGray().light(), SystemColor::orange().dark());
}

} // namespace

QuarnRadioButton::QuarnRadioButton(const QString& title, bool isSelected, std::function<void()> action,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , isSelected_(isSelected)
    , action_(std::move(action))
    , image_(makeImage())
    , title_(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(titleSpacing);
    row->addWidget(image_, 0, Qt::AlignVCenter);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    // The picture and the title are parts of this one button, which takes every click.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setLabelText(title_, title, Font::regular(QuarnFontSize::b2), Color::textPrimary());
    // The button's own text is not painted, as paintEvent() is empty, but text() and accessibility
    // tools can still read the title.
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
    // Round at the picture's end, like the picture.
    FocusRing::attach(this, imageSize / 2);
}

// Reads isSelected_, so that must be set first: the constructor relies on its being declared
// before image_, and setSelected() assigns it before calling here.
QuarnAsset* QuarnRadioButton::makeImage()
{
    const ImageResource& picture = isSelected_ ? ImageResource::radioSelected() : ImageResource::radioUnSelected();
    auto* image = new QuarnAsset(QuarnAssetType::resource(picture), true, std::nullopt, imageSize, imageSize,
                                 ContentMode::fit, radioImageColor(), this);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    return image;
}

// An unchanged state returns early, so a group that refreshes all its buttons rebuilds only the
// pictures that differ. After a real change, a pointer obtained earlier from image() is no longer
// valid.
void QuarnRadioButton::setSelected(bool isSelected)
{
    if (isSelected_ == isSelected)
        return;
    isSelected_ = isSelected;
    QuarnAsset* replacement = makeImage();
    // replaceWidget() hands back the old layout item, which the caller must delete; that does not
    // delete the widget, hence the separate delete below.
    delete layout()->replaceWidget(image_, replacement);
    delete image_;
    image_ = replacement;
    // A child created after its parent is already visible starts hidden.
    image_->show();
}

void QuarnRadioButton::paintEvent(QPaintEvent*)
{
    // The picture and the title draw themselves.
}

} // namespace quarn::kit
