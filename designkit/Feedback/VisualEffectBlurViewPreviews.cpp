/*
 * Builds the whole catalogue once, in the constructor: a fixed-size scroll area around a column
 * that holds the bare picture and then one titled row per material. The same helper makes every
 * picture, so the bare one and those under a material match in size and corners. The map of
 * materials drives the loop, so an entry added there gets its row without a change here.
 */
#include "designkit/Feedback/VisualEffectBlurViewPreviews.h"

#include "designkit/Previews/PreviewSupport.h"
#include "designkit/Theme/ImageResource.h"
#include "designkit/Theme/KitDefaults.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/Theme/QuarnAsset.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quarn::kit {
namespace {

using Previews = VisualEffectBlurViewPreviews;

// The background picture filling a rounded frame, with `overlay` (if any) over all of it.
QWidget* sample(QWidget* overlay, QWidget* parent)
{
    auto* frame = new QWidget(parent);
    frame->setFixedSize(Previews::sampleWidth, Previews::sampleHeight);
    auto* picture = new QuarnAsset(QuarnAssetType::resource(ImageResource::wallpaper()), false, std::nullopt,
                                   Previews::sampleWidth, Previews::sampleHeight, ContentMode::fill, std::nullopt, frame);
    picture->setGeometry(frame->rect());
    if (overlay) {
        // The overlay must be a child of this frame, because a blur view grabs its parent to find
        // its backdrop. Reparented after the picture was made, it also stacks above it.
        overlay->setParent(frame);
        overlay->setGeometry(frame->rect());
    }
    // The frame's corners clip the picture and the material over it.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(frame->rect()), Previews::sampleCornerRadius, Previews::sampleCornerRadius);
    // A mask works in whole pixels, so the curved path is first flattened into a polygon with
    // integer points.
    frame->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    return frame;
}

} // namespace

VisualEffectBlurViewPreviews::VisualEffectBlurViewPreviews(QWidget* parent)
    : QWidget(parent)
    , scrollView_(new QScrollArea(this))
{
    setFixedSize(previewWidth, previewHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollView_);
    // Always showing the bar keeps the width left for the rows independent of how tall the content
    // is.
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setWidgetResizable(true);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, Metrics::defaultPadding, 0, Metrics::defaultPadding);
    stack->setSpacing(16);
    stack->addWidget(headlineLabel(QCoreApplication::translate("VisualEffectBlurViewPreviews", "Background Image"),
                                   content),
                     0, Qt::AlignHCenter);
    backgroundImage_ = sample(nullptr, content);
    stack->addWidget(backgroundImage_, 0, Qt::AlignHCenter);
    // A map keeps its names in code-point order.
    for (const auto& [name, material] : materials()) {
        auto* row = new QWidget(content);
        // The row keeps the map's key unchanged as its object name, while its label shows the
        // rewritten title.
        row->setObjectName(name);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(Metrics::defaultPadding, 0, Metrics::defaultPadding, 0);
        column->setSpacing(8);
        column->addWidget(headlineLabel(title(name), row), 0, Qt::AlignLeading);
        // Forced active, so the blur shows even when the preview's window is not the active one.
        // The view starts without a parent and gets one in the helper.
        column->addWidget(sample(new VisualEffectBlurView(material, VisualEffectBlendingMode::behindWindow,
                                                          VisualEffectState::active),
                                 row),
                          0, Qt::AlignLeading);
        stack->addWidget(row, 0, Qt::AlignHCenter);
        rows_.append(row);
    }
    stack->addStretch();
    // Done last because QScrollArea wants the content's layout in place before it takes the
    // widget, which it then owns.
    scrollView_->setWidget(content);
}

const std::map<QString, VisualEffectMaterial>& VisualEffectBlurViewPreviews::materials() const
{
    return KitDefaults::visualEffectPreviewMaterials();
}

QString VisualEffectBlurViewPreviews::title(const QString& name)
{
    QString title = name.toLower();
    bool wordStart = true;
    for (QChar& character : title) {
        // The text is already lower case, so only word starts change. Any character that is not a
        // space ends the start, letter or not: "3d view" becomes "3d View".
        if (wordStart && character.isLetter())
            character = character.toUpper();
        wordStart = character.isSpace();
    }
    return title;
}

} // namespace quarn::kit
