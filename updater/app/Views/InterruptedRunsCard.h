#pragma once

#include "updater/app/Views/ViewStyle.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <vector>

class QLabel;

namespace quarn::updater::views {

// The main screen's card that names, for each connected drive, the backup
// folders of its earlier updates that stopped while the drive was being
// written: the configurations they keep may no longer be on the drive. Shown
// only while the start-up checks name any.
class InterruptedRunsCard : public Card {
    Q_OBJECT
public:
    explicit InterruptedRunsCard(UpdateOrchestrator& orchestrator, QWidget* parent = nullptr);

    // One sentence per folder, in the orchestrator's order.
    const std::vector<QLabel*>& noticeLabels() const { return notices_; }

private:
    void refresh();

    UpdateOrchestrator& orchestrator_;
    std::vector<InterruptedRunNotice> shown_;
    QWidget* body_ = nullptr;
    std::vector<QLabel*> notices_;
};

// A notice's sentence as the screens show it: wrapped, inside the folder's
// path too where a folder's name is wider than a line, and selectable, so that
// the path can be copied.
QLabel* makeInterruptedRunLabel(const InterruptedRunNotice& notice, QWidget* parent);

} // namespace quarn::updater::views
