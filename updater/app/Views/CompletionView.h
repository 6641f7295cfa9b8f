#pragma once

#include "updater/app/Views/DesktopServices.h"
#include "updater/app/Views/ViewStyle.h"

#include <chrono>
#include <vector>

class QLabel;
class QPushButton;

namespace quarn::updater {
class UpdateOrchestrator;
}

namespace quarn::updater::views {

class ScreenHeader;

// The last screen of a run: its outcome, for a failure the error and what to
// try, and the buttons to copy or open the log, retry or quit.
class CompletionView : public ScreenBackground {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds copiedNoticeDuration{2000};

    CompletionView(UpdateOrchestrator& orchestrator, bool success, DesktopServices desktop,
                   QWidget* parent = nullptr);

    bool success() const { return success_; }
    bool logsCopied() const { return logsCopied_; }

    ScreenHeader& header() const { return *header_; }
    QLabel& titleLabel() const { return *title_; }
    // The success message, or the error line on failure.
    QLabel& messageLabel() const { return *message_; }
    // None on success and when no error is recorded.
    QLabel* suggestionLabel() const { return suggestion_; }
    // Where the configurations are kept, when the failed run may have left them
    // off the drive; none otherwise. It never scrolls out of view.
    QLabel* configurationsNoticeLabel() const { return configurationsNotice_; }
    // Where the configurations of the drive's earlier updates that did not
    // finish are kept, when this run did not put them back: one per folder.
    const std::vector<QLabel*>& interruptedRunLabels() const { return interruptedRuns_; }
    // "Copy Logs" and "Retry" on failure, "Done" on success; the others are null.
    QPushButton* copyLogsButton() const { return copyLogs_; }
    QPushButton& openLogFileButton() const { return *openLogFile_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* doneButton() const { return done_; }

    void copyLogs();
    void openLogFile();

private:
    void setLogsCopied(bool copied);

    UpdateOrchestrator& orchestrator_;
    bool success_;
    DesktopServices desktop_;
    bool logsCopied_ = false;
    ScreenHeader* header_;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* suggestion_ = nullptr;
    QLabel* configurationsNotice_ = nullptr;
    std::vector<QLabel*> interruptedRuns_;
    QPushButton* copyLogs_ = nullptr;
    QPushButton* openLogFile_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace quarn::updater::views
