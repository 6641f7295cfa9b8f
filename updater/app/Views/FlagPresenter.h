#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <functional>

namespace quarn::updater::views {

// Keeps a dialog (a sheet or an alert) open exactly while a flag is true: it
// presents one when the flag turns true and closes it when the flag turns
// false; a dialog the user closes, whichever way, sets the flag back to
// false and then runs its `afterClose`.
class FlagPresenter : public QObject {
    Q_OBJECT
public:
    struct Presentation {
        QDialog* dialog;
        // Runs after the flag is cleared when the user closed the dialog.
        std::function<void()> afterClose;
    };

    FlagPresenter(std::function<bool()> flag, std::function<void(bool)> setFlag,
                  std::function<Presentation()> present, QObject* parent);

    // Presents or closes the dialog to match the flag.
    void sync();
    QDialog* dialog() const { return dialog_; }

private:
    std::function<bool()> flag_;
    std::function<void(bool)> setFlag_;
    std::function<Presentation()> present_;
    QPointer<QDialog> dialog_;
};

} // namespace quarn::updater::views
