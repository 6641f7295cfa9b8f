/*
 * Lays out sample QuarnAsset widgets in a centred column under a headline. The constructor builds
 * them in display order through two local lambdas: one adds a finished asset to the layout, the
 * other makes a tinted system symbol and passes it to the first.
 */
#include "designkit/Previews/QuarnAssetPreview.h"

#include "designkit/Controls/SystemStyle.h"
#include "designkit/Previews/PreviewSupport.h"
#include "designkit/Theme/QuarnAsset.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quarn::kit {

QuarnAssetPreview::QuarnAssetPreview(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(100, 30, 100, 30);
    outer->setAlignment(Qt::AlignCenter);
    outer->addWidget(headlineLabel(QStringLiteral("QuarnAsset"), this), 0, Qt::AlignHCenter);

    auto* samples = new QVBoxLayout;
    samples->setSpacing(20);
    samples->setAlignment(Qt::AlignCenter);
    outer->addLayout(samples);

    const Bundle& kit = kitBundle();
    // Both lambdas capture by reference, which holds because they are called only while the
    // constructor runs.
    auto add = [&](QuarnAsset* asset) { samples->addWidget(asset, 0, Qt::AlignHCenter); };
    // Symbols are 44 in size, carry a tint and take no bundle, unlike the custom and URL samples.
    // The name is read as Latin-1.
    auto symbol = [&](const char* name, Qt::GlobalColor tint) {
        add(new QuarnAsset(QuarnAssetType::systemName(QString::fromLatin1(name), ImageScale::large, SystemFont::headline()),
                           true, std::nullopt, 44, Color(QColor(tint)), ContentMode::fit, this));
    };
    add(new QuarnAsset(QuarnAssetType::custom(QStringLiteral("playCircle")), true, kit, 22, std::nullopt,
                       ContentMode::fit, this));
    symbol("star.file", Qt::red);
    symbol("arrow.right", Qt::darkCyan);
    symbol("arrow.triangle.2.circlepath", Qt::darkGreen);
    symbol("arrow.up.circle.fill", Qt::blue);
    add(new QuarnAsset(QuarnAssetType::custom(QStringLiteral("testImage")), false, kit, 200, std::nullopt,
                       ContentMode::fit, this));
    // The picture is first turned into a URL through the kit's bundle, so this sample goes through
    // the URL kind of asset rather than the named one.
    add(new QuarnAsset(QuarnAssetType::imageURL(imageAssetURL(kit, QStringLiteral("wallpaper"))), false, kit, 200,
                       std::nullopt, ContentMode::fit, this));
}

} // namespace quarn::kit
