/*
 * Builds a small window-modal dialog completely in its constructor: a symbol, a headline, a
 * message and a centred pair of buttons, stacked from top to bottom. The button clicks go straight
 * to QDialog's own reject and accept slots, so what a caller learns from a click is the dialog's
 * result code.
 */
#include "updater/app/Views/DriveSelectionView.h"

#include "updater/app/Views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarn::updater::views {

// Both buttons take the dialog as their parent, which deletes them with itself, so the raw
// pointers stay valid as long as it lives.
DriveSelectionView::DriveSelectionView(QWidget* parent)
    : QDialog(parent)
    , cancel_(makeButton(QStringLiteral("Cancel"), ControlSize::regular, ButtonStyle::automatic, this))
    , select_(makeButton(QStringLiteral("Select"), ControlSize::regular, ButtonStyle::borderedProminent, this))
{
    setObjectName(QStringLiteral("driveSelectionSheet"));
    // Blocks input to the parent window while the dialog is open, but not to unrelated windows of
    // the application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(400, 300);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    stack->addWidget(makeSymbol(QStringLiteral("externaldrive.fill.badge.questionmark"), 36, SystemColor::orange(), this), 0,
                     Qt::AlignHCenter);
    stack->addWidget(makeLabel(QStringLiteral("Multiple Drives Detected"), headlineFont(), TextStyle::primary, this), 0,
                     Qt::AlignHCenter);
    auto* message = makeLabel(QStringLiteral("Select the QUARN VESK drive you want to update."), subheadlineFont(),
                              TextStyle::secondary, this);
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    stack->addWidget(message);
    // Takes up the height left over in the fixed 300 pixels, which keeps the buttons at the bottom
    // edge.
    stack->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(select_);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    // Escape rejects and Return presses the default button by themselves.
    select_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(select_, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace quarn::updater::views
