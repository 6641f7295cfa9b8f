#pragma once

#include "updater/app/Views/FlagPresenter.h"

#include <QMessageBox>
#include <QString>
#include <functional>
#include <vector>

namespace quarn::updater::views {

// One button of an alert and what choosing it does.
struct AlertButton {
    QString title;
    QMessageBox::ButtonRole role;
    std::function<void()> action;
};

// An alert as the updater shows them: modal to its window, the title in bold
// above the message, no icon; both can be selected and copied, by mouse or by
// keyboard. It lies within its screen's available geometry, its window's
// frame included, once a window manager has framed it: past that height its
// message scrolls, the buttons below it. The button with the reject role
// is the default and answers Escape; a destructive one is red. Once the user
// has closed the alert, the chosen button's action runs.
FlagPresenter::Presentation makeAlert(QWidget* parent, const QString& title, const QString& message,
                                      const std::vector<AlertButton>& buttons);

} // namespace quarn::updater::views
