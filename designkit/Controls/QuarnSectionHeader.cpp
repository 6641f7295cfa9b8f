/*
 * Draws a section's pill-shaped bar and lays out its title, buttons and search in one row. The
 * search text lives in two bindings: the owner's optional one decides whether the search shows,
 * and the plain shownSearchText_ is what the search bar edits. Edits travel outwards through a
 * changed handler, and the owner's changes travel inwards through refresh. Which buttons exist is
 * settled once, in the constructor, by the actions that are present.
 */
#include "designkit/Controls/QuarnSectionHeader.h"

#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/QuarnSearchBar.h"
#include "designkit/Controls/Shapes.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Gradients.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/Theme/QuarnAsset.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace quarn::kit {

namespace {

constexpr int headerHeight = 44;
// Half of headerHeight (44 / 2 = 22), which makes the ends half circles. The two have to change
// together.
constexpr double cornerRadius = 22;
constexpr int symbolPadding = 4;
constexpr double symbolSize = 22;
constexpr double titleIconSize = 16;
constexpr int searchMaximumWidth = 300;
constexpr double bookmarkButtonHeight = 32;

} // namespace

QString QuarnSectionHeader::windowSymbolName()
{
    return runningSystemVersion() >= OperatingSystemVersion{15, 0, 0}
               ? QStringLiteral("arrow.down.backward.and.arrow.up.forward.rectangle")
               : QStringLiteral("arrow.down.left.and.arrow.up.right.square");
}

// The initialisers run in the order the fields are declared. shownSearchText_ and
// searchBackground_ must stay ahead of searchBar_, which takes the first as its binding and the
// second as its parent. An absent search text starts shownSearchText_ as an empty string.
QuarnSectionHeader::QuarnSectionHeader(const QString& title, const ImageResource& icon, bool isVisible,
                                       Action toggleAction, Action windowAction, Action refreshAction,
                                       Action bookmarkAllAction, Action removeAllBookmarksAction,
                                       Binding<std::optional<QString>>& searchText, QWidget* parent)
    : QWidget(parent)
    , isVisible_(isVisible)
    , toggleAction_(std::move(toggleAction))
    , searchText_(searchText)
    , shownSearchText_(searchText.value().value_or(QString()))
    , gradient_(primaryLinearGradient(this))
    , title_(new QLabel(this))
    , searchBackground_(new RoundedFill(withOpacity(Color::appSecondary(), 0.8), std::nullopt, this))
    , searchBar_(new QuarnSearchBar(QStringLiteral("Search..."), shownSearchText_, true, {}, searchBackground_))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Metrics::defaultPadding, 0, Metrics::defaultPadding, 0);
    row->setSpacing(Metrics::defaultSpacing);

    auto* titleIcon = new QuarnAsset(QuarnAssetType::resource(icon), true, std::nullopt, titleIconSize,
                                     Color::appSecondary(), ContentMode::fit, this);
    row->addWidget(titleIcon);
    setLabelText(title_, title, Font::bold(QuarnFontSize::b2), Color::appSecondary());
    row->addWidget(title_);
    // This stretch and the search background both have factor 1, so they share the spare width
    // until the background reaches its maximum of 300. With the search hidden, the stretch takes
    // the spare width and still keeps the buttons at the right.
    row->addStretch(1);

    // Each call also appends to the row, so the order of the calls is the order on screen. Without
    // an action no button is made, and the matching getter returns null.
    auto symbolButton = [&](const QString& symbol, Action action) -> AssetButton* {
        if (!action)
            return nullptr;
        auto* button = new AssetButton(systemSymbol(symbol), symbolSize, symbolSize, Color::appSecondary(),
                                       symbolPadding, this);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        row->addWidget(button);
        return button;
    };
    windowButton_ = symbolButton(windowSymbolName(), std::move(windowAction));
    refreshButton_ = symbolButton(QStringLiteral("arrow.trianglehead.2.clockwise"), std::move(refreshAction));

    auto* searchLayout = new QHBoxLayout(searchBackground_);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(searchBar_);
    searchBackground_->setMaximumWidth(searchMaximumWidth);
    searchBackground_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(searchBackground_, 1);

    auto bookmarkButton = [&](const QString& caption, Action action) -> QuarnCapsuleButton* {
        if (!action)
            return nullptr;
        auto* button = new QuarnCapsuleButton(caption, Font::regular(QuarnFontSize::b3), Color::appPrimary(),
                                              withOpacity(Color::appSecondary(), 0.8), bookmarkButtonHeight,
                                              std::move(action), this);
        row->addWidget(button);
        return button;
    };
    bookmarkAllButton_ = bookmarkButton(QStringLiteral("Bookmark All"), std::move(bookmarkAllAction));
    removeAllBookmarksButton_ =
        bookmarkButton(QStringLiteral("Remove All Bookmarks"), std::move(removeAllBookmarksAction));

    setFixedHeight(headerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // The gradient is a sibling of the title and the buttons and is not part of the row. It goes
    // to the bottom of the stack so that it stays behind them.
    gradient_->lower();

    // Every edit, clearing included, is stored as a present text.
    connect(&shownSearchText_, &BindingNotifier::changed, this, [this] { searchText_.set(shownSearchText_.value()); });
    connect(&searchText_, &BindingNotifier::changed, this, &QuarnSectionHeader::refresh);
    refresh();
}

void QuarnSectionHeader::refresh()
{
    // No value and an empty string differ here: no value hides the search, an empty string shows
    // an empty bar. Clearing the bar stores an empty string, so the bar stays open. While hidden,
    // shownSearchText_ keeps its last text.
    const std::optional<QString>& text = searchText_.value();
    searchBackground_->setVisible(text.has_value());
    if (text)
        shownSearchText_.set(*text);
}

void QuarnSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(pill, Color::appPrimary().resolved());
}

void QuarnSectionHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The gradient covers the bar, not the corners outside its round ends.
    QPainterPath pill;
    // A mask consists of whole pixels, so its curve is stepped; the antialiased pill from
    // paintEvent has the same shape and lies beneath it. The shape follows the width, so it is
    // rebuilt on each resize.
    pill.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    gradient_->setMask(QRegion(pill.toFillPolygon().toPolygon()));
}

} // namespace quarn::kit
