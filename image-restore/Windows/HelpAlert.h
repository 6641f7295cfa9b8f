#pragma once

#include <QString>

class QWidget;

namespace halvex {

// A modal alert titled with the title, its body in a fixed-pitch font; returns
// when the user presses "OK".
void showAlertMonospacedBody(const QString& title, const QString& body, QWidget* parent = nullptr);

} // namespace halvex
