/*
 * Shows QuarnButton in a scrolling column on a tinted backdrop. The constructor first adds the
 * text-only buttons by hand, then walks a table of ButtonGroup entries, adding a caption and one
 * button per listed style for each. The finished column is handed to the scroll area last.
 */
#include "designkit/Previews/QuarnButtonPreview.h"

#include "designkit/Controls/QuarnButton.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Previews/PreviewSupport.h"
#include "designkit/Theme/Metrics.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

// The column's backdrop: the system grey at 5 % over the window.
class GreyBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The painter is a temporary, so painting ends with this statement. The colour is resolved
        // anew at each repaint.
        QPainter(this).fillRect(rect(), withOpacity(SystemColor::gray(), 0.05).resolved());
    }
};

// One row of the table: a caption and the parts its buttons have in common. An empty optional
// leaves that part out, so the icon-only group has no title.
struct ButtonGroup {
    const char* caption;
    std::optional<QString> title;
    std::optional<QuarnAssetType> iconLeft;
    std::optional<QuarnAssetType> iconRight;
    // Set when the icon is a named picture to be looked up in the kit's bundle. Rows that use
    // system symbols leave it at false.
    bool fromKitBundle = false;
};

} // namespace

QuarnButtonPreview::QuarnButtonPreview(QWidget* parent)
    : QScrollArea(parent)
{
    auto* content = new GreyBackdrop;
    auto* column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    column->setSpacing(10);
    column->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                               Metrics::defaultPadding);
    column->addWidget(headlineLabel(QStringLiteral("QuarnButton"), content), 0, Qt::AlignHCenter);

    using enum QuarnButtonStyle;
    const std::vector<ButtonGroup> groups{
        {"Left icon (SF Symbol) + Text", QStringLiteral("Upload"), systemSymbol(QStringLiteral("arrow.up.circle.fill")),
         std::nullopt},
        {"Right icon (SF Symbol) + Text", QStringLiteral("Next"), std::nullopt,
         systemSymbol(QStringLiteral("arrow.right"))},
        {"Both icons (SF Symbols)", QStringLiteral("Sync"), systemSymbol(QStringLiteral("arrow.triangle.2.circlepath")),
         systemSymbol(QStringLiteral("checkmark.circle"))},
        {"Icon-only (SF Symbol)", std::nullopt, systemSymbol(QStringLiteral("gearshape.fill")), std::nullopt},
        {"Custom asset + text", QStringLiteral("Folder"), QuarnAssetType::custom(QStringLiteral("playCircle")),
         std::nullopt, true},
    };

    column->addWidget(headlineLabel(QStringLiteral("Text-only"), content));
    // This group stays outside the table because it also shows the plain style, and because its
    // primary button passes 20 where the other buttons pass an empty value.
    column->addWidget(new QuarnButton(QStringLiteral("Save"), std::nullopt, std::nullopt, std::nullopt, primary, 20,
                                      {}, content));
    for (QuarnButtonStyle style : {secondary, destructive, plain})
        column->addWidget(
            new QuarnButton(QStringLiteral("Save"), std::nullopt, std::nullopt, std::nullopt, style, {}, {}, content));

    for (const ButtonGroup& group : groups) {
        column->addWidget(headlineLabel(QString::fromLatin1(group.caption), content));
        // The bundle is fetched only for a flagged group; the others pass nullopt. Of the five
        // rows, just the last one sets the flag.
        const std::optional<Bundle> bundle = group.fromKitBundle ? std::optional(kitBundle()) : std::nullopt;
        // Three styles for each of the five rows make 15 buttons, which with the four text-only
        // ones gives 19.
        for (QuarnButtonStyle style : {primary, secondary, destructive})
            column->addWidget(
                new QuarnButton(group.title, group.iconLeft, group.iconRight, bundle, style, {}, {}, content));
    }

    // The content must have its layout before the scroll area takes it. From here on the scroll
    // area owns it.
    setWidget(content);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus); // it would show no sign of holding the focus
    setFrameShape(QFrame::NoFrame);
}

} // namespace quarn::kit
