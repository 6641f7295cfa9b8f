/*
 * Helpers that style and adjust widgets: backgrounds, tints, accent colours, padding, and table
 * columns. Several of them branch on a system version that is stored once for the process, so it
 * should be set before views are styled; a view already styled is not revisited when the version
 * changes. The colour helpers share one mechanism that applies a palette change at once and
 * repeats it whenever the application's palette changes.
 */
#include "designkit/Theme/ViewHelpers.h"

#include "designkit/Theme/Metrics.h"
#include "platform/MacPlatform.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QWidget>
#include <mutex>
#include <functional>

namespace quarn::kit {

namespace {

std::mutex runningVersionMutex;
// The version assumed until setRunningSystemVersion is called.
OperatingSystemVersion runningVersion{14, 0, 0};

bool drawsForSystem26OrLater()
{
    return runningSystemVersion() >= OperatingSystemVersion{26, 0, 0};
}

// Applies a palette change to a view now and after each change of the
// application's palette, so that colours of both schemes are followed. A view
// keeps one follower per `purpose`: applying it again replaces the earlier
// one, so views that recolour on every refresh do not pile up followers.
void followColorScheme(QWidget* view, const char* purpose, std::function<void(QWidget*)> apply)
{
    apply(view);
    const QString followerName = QStringLiteral("quarnColorSchemeFollower.") + QLatin1String(purpose);
    // Searches direct children only, so followers that belong to nested views are left alone.
    // Deleting null, on the first call, does nothing.
    delete view->findChild<QObject*>(followerName, Qt::FindDirectChildrenOnly);
    // As a child of the view and the context of the connection, the follower ends the connection
    // when the view goes, so the captured view pointer is not used afterwards.
    auto* follower = new QObject(view);
    follower->setObjectName(followerName);
    QObject::connect(&ColorSchemeWatcher::shared(), &ColorSchemeWatcher::paletteChanged, follower,
                     [view, apply = std::move(apply)] { apply(view); });
}

void setPaletteRoles(QWidget* view, std::initializer_list<QPalette::ColorRole> roles, const QColor& color)
{
    // Works on a copy of the view's palette, so roles that are not listed keep their colours. Each
    // listed role is set for the active, inactive and disabled states alike.
    QPalette palette = view->palette();
    for (QPalette::ColorRole role : roles)
        palette.setColor(role, color);
    view->setPalette(palette);
}

} // namespace

void setRunningSystemVersion(OperatingSystemVersion version)
{
    std::scoped_lock lock(runningVersionMutex);
    runningVersion = version;
}

OperatingSystemVersion runningSystemVersion()
{
    std::scoped_lock lock(runningVersionMutex);
    return runningVersion;
}

void followRunningSystem(const platform::MacPlatform& mac)
{
    // If the version cannot be read, the one stored before stays in force.
    try {
        const platform::OperatingSystemVersion version = mac.operatingSystemVersion();
        setRunningSystemVersion({static_cast<long>(version.major), static_cast<long>(version.minor),
                                 static_cast<long>(version.patch)});
    } catch (const std::exception&) {
        // A simulated Mac whose description cannot be read.
    }
}

void appBackground(QWidget* view)
{
    if (drawsForSystem26OrLater())
        return;
    // Without this, a plain child widget does not paint its Window colour.
    view->setAutoFillBackground(true);
    // The colour is resolved inside the callback, so each palette change yields the value for the
    // scheme then in use.
    followColorScheme(view, "background", [](QWidget* target) {
        setPaletteRoles(target, {QPalette::Window}, Color::appBackground().resolved());
    });
}

void applyTint(QWidget* view, const std::optional<Color>& tint)
{
    // No tint means no change: a tint applied earlier, and its follower, remain.
    if (!tint)
        return;
    followColorScheme(view, "tint", [color = *tint](QWidget* target) {
        setPaletteRoles(target, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}, color.resolved());
    });
}

void controlForegroundColor(QWidget* view, const Color& color)
{
    if (drawsForSystem26OrLater()) {
        // From version 26 links take the accent colour too. Both branches use the same purpose, so
        // a later call replaces the earlier follower.
        followColorScheme(view, "accent", [color](QWidget* target) {
            setPaletteRoles(target, {QPalette::Highlight, QPalette::Link}, color.resolved());
        });
        return;
    }
    followColorScheme(view, "accent", [color](QWidget* target) {
        setPaletteRoles(target, {QPalette::Highlight}, color.resolved());
    });
}

// Sets the margin on the chosen edges instead of adding to it. With margins of 4 all round, left
// and right chosen and no length, the result is 16, 4, 16, 4.
void legacyPadding(QWidget* view, Qt::Edges edges, std::optional<int> length)
{
    if (drawsForSystem26OrLater())
        return;
    const int padding = length.value_or(Metrics::defaultPadding);
    QMargins margins = view->contentsMargins();
    if (edges.testFlag(Qt::LeftEdge))
        margins.setLeft(padding);
    if (edges.testFlag(Qt::TopEdge))
        margins.setTop(padding);
    if (edges.testFlag(Qt::RightEdge))
        margins.setRight(padding);
    if (edges.testFlag(Qt::BottomEdge))
        margins.setBottom(padding);
    view->setContentsMargins(margins);
}

TintEffect::TintEffect(QColor color, QObject* parent)
    : QGraphicsEffect(parent)
    , color_(std::move(color))
{
}

void TintEffect::draw(QPainter* painter)
{
    QPoint offset;
    // The padding leaves a transparent border around the source, and the offset says where the
    // pixmap belongs in logical coordinates.
    QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    {
        // The inner scope ends this painter before the pixmap it paints on is drawn.
        QPainter tinter(&pixmap);
        tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor opaque = color_;
        // Made opaque so that the source's alpha alone decides the result; the tint colour's own
        // alpha has no effect.
        opaque.setAlpha(255);
        tinter.fillRect(pixmap.rect(), opaque);
    }
    painter->drawPixmap(offset, pixmap);
}

void setTint(QWidget* view, const QColor& color)
{
    // The widget owns its effect and deletes the previous one, so an invalid colour, which passes
    // null, removes the tint.
    view->setGraphicsEffect(color.isValid() ? new TintEffect(color.toRgb()) : nullptr);
}

// Returns the position on screen, not the model's column: if the user has dragged model column 2
// to the front, its name gives 0.
std::optional<int> columnIndex(const QTableView& table, const QString& name)
{
    const QAbstractItemModel* model = table.model();
    const QHeaderView* header = table.horizontalHeader();
    if (model == nullptr)
        return std::nullopt;
    const int count = model->columnCount();
    // All columns are checked by identifier before any is checked by title, so an identifier match
    // wins even over a matching title further left.
    for (int role : {columnIdentifierRole, int(Qt::DisplayRole)}) {
        for (int visual = 0; visual < count; ++visual) {
            const int logical = header->logicalIndex(visual);
            const QVariant value = model->headerData(logical, Qt::Horizontal, role);
            if (value.isValid() && value.toString() == name)
                return visual;
        }
    }
    return std::nullopt;
}

void keepMinimumSectionWidths(QHeaderView* header, std::function<int(int logicalIndex)> minimumWidth)
{
    QObject::connect(header, &QHeaderView::sectionResized, header,
                     [header, minimumWidth = std::move(minimumWidth)](int section, int, int newSize) {
                         const int minimum = minimumWidth(section);
                         // Resizing emits the signal again, and the strict comparison ends the
                         // loop: with a minimum of 80, a drag to 50 is set back to 80, and the
                         // second signal, at 80, does nothing. Sections that are already too
                         // narrow stay so until they are next resized.
                         if (newSize < minimum)
                             header->resizeSection(section, minimum);
                     });
}

} // namespace quarn::kit
