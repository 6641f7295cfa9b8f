#pragma once

class QLabel;
class QString;
class QWidget;

namespace quarn::kit {

// A caption of a demonstration view, in the system headline style.
QLabel* headlineLabel(const QString& text, QWidget* parent);

} // namespace quarn::kit
