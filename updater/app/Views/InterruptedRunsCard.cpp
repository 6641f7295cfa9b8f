/*
 * Mirrors the orchestrator's list of interrupted-run notices as a card with one label each, hidden
 * while the list is empty. The constructor fills it once, and each changed signal runs refresh()
 * again, which compares the list with the copy it last showed and replaces the whole body only
 * when they differ.
 */
#include "updater/app/Views/InterruptedRunsCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quarn::updater::views {

QLabel* makeInterruptedRunLabel(const InterruptedRunNotice& notice, QWidget* parent)
{
    auto* label = makeWrappingLabel(QString::fromStdString(notice.text()), systemFont(12, Weight::semibold),
                                    TextStyle::primary, parent);
    label->setObjectName(QStringLiteral("interruptedRunNotice"));
    return label;
}

InterruptedRunsCard::InterruptedRunsCard(UpdateOrchestrator& orchestrator, QWidget* parent)
    : Card(parent)
    , orchestrator_(orchestrator)
{
    setObjectName(QStringLiteral("interruptedRunsCard"));
    connect(&orchestrator_, &UpdateOrchestrator::changed, this, &InterruptedRunsCard::refresh);
    refresh();
}

void InterruptedRunsCard::refresh()
{
    const std::vector<InterruptedRunNotice>& notices = orchestrator_.interruptedRunNotices();
    // Without the null check, a first call with no notices would match the empty shown_ and return
    // before the card is hidden.
    if (body_ != nullptr && notices == shown_)
        return;
    shown_ = notices;
    // The labels are children of the old body, so their pointers have to go before it does.
    notices_.clear();
    if (body_ != nullptr) {
        // deleteLater() waits for the event loop; hiding the old body now keeps it from showing
        // beside the new one until then.
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
    }
    setVisible(!notices.empty());
    body_ = new QWidget(this);
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(makeIconTile(QStringLiteral("externaldrive.fill.badge.exclamationmark"), SystemColor::orange(), body_));
    auto* title = makeLabel(QStringLiteral("Configurations Kept in a Backup"), systemFont(14, Weight::semibold),
                            TextStyle::primary, body_);
    title->setObjectName(QStringLiteral("interruptedRunsTitle"));
    header->addWidget(title);
    header->addStretch(1);
    stack->addLayout(header);
    stack->addWidget(makeDivider(body_));
    for (const InterruptedRunNotice& notice : notices) {
        notices_.push_back(makeInterruptedRunLabel(notice, body_));
        stack->addWidget(notices_.back());
    }
    layout()->addWidget(body_);
    body_->show();
}

} // namespace quarn::updater::views
