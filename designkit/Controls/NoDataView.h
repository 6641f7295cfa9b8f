#pragma once

#include <QWidget>

class QLabel;

namespace quarn::kit {

// The kit's empty-state placeholder: one message in "Poppins-Medium" 18 in
// Color::appGray(), centred in all the space offered. A message too wide for
// the view wraps; its lines stay leading-aligned inside the centred block.
class NoDataView : public QWidget {
    Q_OBJECT
public:
    explicit NoDataView(const QString& message, QWidget* parent = nullptr);

    QString message() const;
    QLabel* messageLabel() const { return label_; }

private:
    QLabel* label_;
};

} // namespace quarn::kit
