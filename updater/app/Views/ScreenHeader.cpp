/*
 * Lays out the logo on the left and the application name above the version on the right, over a
 * gold rule, with a version label that emits a signal when clicked.
 */
#include "updater/app/Views/ScreenHeader.h"

#include "updater/app/Views/BrandLogo.h"
#include "updater/app/Views/ViewStyle.h"
#include "updater/core/Constants.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quarn::updater::views {

// A click counts on release, and only for the left button inside the label, so dragging off before
// letting go cancels it.
void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    // Runs after the signal, so a slot must not delete the label directly.
    QLabel::mouseReleaseEvent(event);
}

QString ScreenHeader::versionText()
{
    // The length is passed along with the data, so the constant needs no terminating zero.
    return QStringLiteral("v") + QString::fromUtf8(Constants::appVersion.data(), static_cast<qsizetype>(Constants::appVersion.size()));
}

ScreenHeader::ScreenHeader(double logoHeight, QWidget* parent)
    : QWidget(parent)
    , logo_(new BrandLogo(logoHeight, this))
    , title_(makeLabel(QString::fromUtf8(Constants::appName.data(), static_cast<qsizetype>(Constants::appName.size())),
                       systemFont(13, Weight::semibold), TextStyle::primary, this))
    , version_(new ClickableLabel(versionText(), this))
    , rule_(Rule::gold(this))
{
    setObjectName(QStringLiteral("header"));
    title_->setObjectName(QStringLiteral("appName"));
    version_->setObjectName(QStringLiteral("version"));
    version_->setFont(systemFont(10));
    version_->setTextFormat(Qt::PlainText);
    setLabelColor(version_, foreground(TextStyle::tertiary));

    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(title_, 0, Qt::AlignRight);
    names->addWidget(version_, 0, Qt::AlignRight);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 14, 20, 12);
    row->setSpacing(14);
    row->addWidget(logo_, 0, Qt::AlignVCenter);
    // Pushes the name and version to the right edge.
    row->addStretch(1);
    row->addLayout(names);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addLayout(row);
    stack->addWidget(rule_);
}

} // namespace quarn::updater::views
