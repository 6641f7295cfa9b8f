/*
 * Brings one dialog into line with an outside boolean whenever sync() is called; nothing here
 * watches the flag, so its owner has to call sync() after a change. The pointer to the open dialog
 * also tells the finished handler who closed it.
 */
#include "updater/app/Views/FlagPresenter.h"

namespace quarn::updater::views {

FlagPresenter::FlagPresenter(std::function<bool()> flag, std::function<void(bool)> setFlag,
                             std::function<Presentation()> present, QObject* parent)
    : QObject(parent)
    , flag_(std::move(flag))
    , setFlag_(std::move(setFlag))
    , present_(std::move(present))
{
}

void FlagPresenter::sync()
{
    if (flag_() && dialog_.isNull()) {
        Presentation presentation = present_();
        dialog_ = presentation.dialog;
        connect(presentation.dialog, &QDialog::finished, this,
                [this, dialog = presentation.dialog, afterClose = std::move(presentation.afterClose)] {
                    // Still set when the user closed the dialog; sync() clears it before closing
                    // one itself.
                    const bool closedByUser = dialog_ == dialog;
                    dialog_ = nullptr;
                    dialog->deleteLater();
                    if (!closedByUser)
                        return;
                    // By now dialog_ is null, so a sync() triggered from inside this call finds
                    // nothing to close.
                    setFlag_(false);
                    if (afterClose)
                        afterClose();
                });
        presentation.dialog->open();
    } else if (!flag_() && !dialog_.isNull()) {
        QDialog* dialog = dialog_;
        // Must come before done(), which emits finished at once: the handler then leaves the flag
        // alone and skips afterClose.
        dialog_ = nullptr;
        dialog->done(QDialog::Rejected);
    }
}

} // namespace quarn::updater::views
