/*
 * Shows the choice of update mode and, in the offline mode, the disk image to use. A press on the
 * picker yields an index, which the card maps through offeredModes() to a mode; setSelectedMode()
 * stores it and refresh() pushes the result back into the widgets. refresh() also runs on each
 * AppState change, which is how unlocking Tester or choosing an image reaches the card. The image
 * path is kept in AppState: the select button only emits a request, and the clear button empties
 * the path there. The sheet likewise only reports that browsing was asked for.
 */
#include "updater/app/Views/UpdateModeCard.h"

#include "designkit/Theme/ColorScheme.h"
#include "updater/core/AppState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarn::updater::views {

namespace {

// The holder exists to carry the margins that inset the line by 14 on both sides.
QWidget* paddedDivider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* padding = new QHBoxLayout(holder);
    padding->setContentsMargins(14, 0, 14, 0);
    padding->addWidget(makeDivider(holder));
    return holder;
}

} // namespace

QString pickerLabel(UpdateMode mode)
{
    // There is no default case, so a compiler can warn when a mode is added without a label. The
    // empty string below is for a value outside the enumeration.
    switch (mode) {
    case UpdateMode::online: return QStringLiteral("Online");
    case UpdateMode::offline: return QStringLiteral("Offline");
    case UpdateMode::tester: return QStringLiteral("Tester");
    }
    return {};
}

QString modeDescription(UpdateMode mode)
{
    switch (mode) {
    case UpdateMode::online: return QStringLiteral("Downloads the latest update from Halvex servers.");
    case UpdateMode::offline: return QStringLiteral("Uses a previously downloaded DMG file.");
    case UpdateMode::tester: return QStringLiteral("Downloads the development build for testing.");
    }
    return {};
}

SegmentedPicker::SegmentedPicker(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("modePicker"));
    setFont(systemFont(12, Weight::medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(26);
    setCursor(Qt::PointingHandCursor);
}

// The size hint depends on the items, hence updateGeometry(). The selected index is not adjusted
// to the new list, so the caller sets it afterwards, as refresh() does.
void SegmentedPicker::setItems(const QStringList& items)
{
    items_ = items;
    updateGeometry();
    update();
}

// Emits no signal, so the card can push its state into the picker without triggering its own
// handler. The index is not checked; -1 means that no segment is highlighted.
void SegmentedPicker::setSelectedIndex(int index)
{
    selected_ = index;
    update();
}

QRect SegmentedPicker::segmentRect(int index) const
{
    // Avoids dividing by zero items.
    if (items_.isEmpty())
        return {};
    // Kept fractional until the end so that rounding does not add up across segments. For a width
    // of 200 and three items, segment 2 starts at 133.33 and rounds to 133; a whole width of 66
    // would put it at 132.
    const double width = static_cast<double>(this->width()) / static_cast<double>(items_.size());
    return QRectF(index * width, 0, width, height()).toRect();
}

QSize SegmentedPicker::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& item : items_)
        widest = std::max(widest, metrics.horizontalAdvance(item));
    // Segments are equally wide, so the widest label sets the size of each. With a widest label of
    // 50 and three items this gives 3 * (50 + 28) = 234.
    return {static_cast<int>(items_.size()) * (widest + 28), 26};
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = kit::currentColorScheme() == kit::ColorScheme::dark;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(track, dark ? QColor(255, 255, 255, 25) : QColor(0, 0, 0, 16));
    painter.setFont(font());
    for (int index = 0; index < items_.size(); ++index) {
        const QRectF segment = QRectF(segmentRect(index)).adjusted(2, 2, -2, -2);
        if (index == selected_) {
            QPainterPath knob;
            knob.addRoundedRect(segment, 5, 5);
            // The shadow is the knob's shape moved down by half a unit and drawn first, so that
            // only its lower edge shows.
            painter.fillPath(knob.translated(0, 0.5), QColor(0, 0, 0, dark ? 60 : 22));
            painter.fillPath(knob, dark ? QColor(99, 99, 102) : QColor(Qt::white));
        } else if (index > 0 && index != selected_ + 1) {
            // A separator is drawn only between two unselected segments. With three items and
            // segment 0 selected, index 1 is skipped and index 2 gets a line; with -1 both do. The
            // segment was inset by 2, so subtracting 2 returns to the boundary.
            painter.fillRect(QRectF(segment.left() - 2, 7, 1, height() - 14), SystemColor::separator().resolved());
        }
        painter.setPen(foreground(TextStyle::primary).resolved());
        painter.drawText(segment, Qt::AlignCenter, items_[index]);
    }
}

// Selects on press, with whichever mouse button. Pressing the selected segment does nothing, and
// the index is updated before the signal so that a receiver already reads the new one.
void SegmentedPicker::mousePressEvent(QMouseEvent* event)
{
    for (int index = 0; index < items_.size(); ++index) {
        if (segmentRect(index).contains(event->position().toPoint()) && index != selected_) {
            setSelectedIndex(index);
            emit selectionChanged(index);
            return;
        }
    }
}

UpdateModeCard::UpdateModeCard(AppState& appState, QWidget* parent)
    : Card(parent)
    , appState_(appState)
    , picker_(new SegmentedPicker(this))
    , description_(makeLabel({}, systemFont(11), TextStyle::tertiary, this))
    , offlineBlock_(new QWidget(this))
{
    setObjectName(QStringLiteral("updateModeCard"));
    description_->setObjectName(QStringLiteral("modeDescription"));

    auto* modeBlock = new QWidget(this);
    auto* mode = new QVBoxLayout(modeBlock);
    mode->setContentsMargins(14, 14, 14, 14);
    mode->setSpacing(8);
    mode->addWidget(makeLabel(QStringLiteral("Update Mode"), systemFont(12, Weight::semibold), TextStyle::secondary, modeBlock));
    mode->addWidget(picker_);
    mode->addWidget(description_);

    auto* offline = new QVBoxLayout(offlineBlock_);
    offline->setContentsMargins(0, 0, 0, 0);
    offline->setSpacing(0);
    offline->addWidget(paddedDivider(offlineBlock_));

    layout()->addWidget(modeBlock);
    layout()->addWidget(offlineBlock_);
    layout()->addWidget(paddedDivider(this));
    // addSpacing() is not part of QLayout, so the cast is needed; it relies on Card having
    // installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addSpacing(4);

    connect(picker_, &SegmentedPicker::selectionChanged, this, [this](int index) {
        // The modes are read again at the time of the click, and the check guards against a picker
        // that still shows a longer list: index 2 is ignored when only two modes are offered.
        const std::vector<UpdateMode> modes = offeredModes();
        if (index >= 0 && static_cast<std::size_t>(index) < modes.size())
            setSelectedMode(modes[static_cast<std::size_t>(index)]);
    });
    connect(&appState_, &AppState::changed, this, &UpdateModeCard::refresh);
    refresh();
}

// The order matters, because a mode's position here is its segment index in both the click handler
// and refresh().
std::vector<UpdateMode> UpdateModeCard::offeredModes() const
{
    if (appState_.testerModeUnlocked())
        return {UpdateMode::online, UpdateMode::offline, UpdateMode::tester};
    return {UpdateMode::online, UpdateMode::offline};
}

// An unchanged mode causes neither a refresh nor a signal. The widgets are updated before the
// signal, so listeners see them in the new state. Whether the mode is currently offered is not
// checked.
void UpdateModeCard::setSelectedMode(UpdateMode mode)
{
    if (mode == selectedMode_)
        return;
    selectedMode_ = mode;
    refresh();
    emit selectedModeChanged(mode);
}

// Derives every widget from the current mode and AppState, so it can be called at any time and in
// any number.
void UpdateModeCard::refresh()
{
    const std::vector<UpdateMode> modes = offeredModes();
    if (modes != shownModes_) {
        QStringList labels;
        for (UpdateMode mode : modes)
            labels << pickerLabel(mode);
        picker_->setItems(labels);
        shownModes_ = modes;
    }
    const auto selected = std::ranges::find(modes, selectedMode_);
    // A selected mode that is not offered gives -1. If Tester is selected and then locked, the
    // list is Online and Offline, no segment is highlighted, and selectedMode_ stays on Tester
    // until it is set again.
    picker_->setSelectedIndex(selected == modes.end() ? -1 : static_cast<int>(selected - modes.begin()));
    description_->setText(modeDescription(selectedMode_));

    // Only hidden in the other modes, so a chosen image is still there on returning to Offline.
    offlineBlock_->setVisible(selectedMode_ == UpdateMode::offline);
    // The null test forces the first build: shownImage_ starts empty, so without a chosen image
    // the comparison alone would find no difference and the select button would never be created.
    if (selectFileHolder_ == nullptr || appState_.offlineDMGPath() != shownImage_)
        rebuildOfflineBlock();
}

void UpdateModeCard::rebuildOfflineBlock()
{
    // Remembers what the block displays, so later refreshes with the same path leave it alone.
    shownImage_ = appState_.offlineDMGPath();
    if (selectFileHolder_ != nullptr) {
        // Later: the change may come from a click on its own clear button.
        selectFileHolder_->hide();
        // The old holder stays in the layout until the event loop deletes it; being hidden, it
        // takes no room beside its replacement.
        selectFileHolder_->deleteLater();
    }
    // These point into the old holder. Only one branch below sets its pointers again, so the
    // accessors give null for the part that is not shown.
    selectFile_ = nullptr;
    fileRow_ = nullptr;
    clearFile_ = nullptr;

    selectFileHolder_ = new QWidget(offlineBlock_);
    auto* chooser = new QVBoxLayout(selectFileHolder_);
    chooser->setContentsMargins(14, 14, 14, 14);
    chooser->setSpacing(8);
    if (!shownImage_) {
        selectFile_ = makeButton(QStringLiteral("Select DMG File..."), ControlSize::regular, ButtonStyle::automatic,
                                 selectFileHolder_);
        selectFile_->setObjectName(QStringLiteral("selectDMGFile"));
        connect(selectFile_, &QPushButton::clicked, this, &UpdateModeCard::diskImageChoiceRequested);
        chooser->addWidget(selectFile_, 0, Qt::AlignLeft);
    } else {
        fileRow_ = new QWidget(selectFileHolder_);
        fileRow_->setObjectName(QStringLiteral("offlineFileRow"));
        auto* row = new QHBoxLayout(fileRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(makeSymbol(QStringLiteral("doc.fill"), 13, kit::Color(brandGold()), fileRow_));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        // The path is shown in two parts: "/images/update.dmg" becomes "update.dmg" above
        // "/images".
        auto* name = makeLabel(QString::fromStdString(shownImage_->filename().string()), systemFont(12, Weight::medium),
                               TextStyle::primary, fileRow_);
        name->setObjectName(QStringLiteral("fileName"));
        auto* folder = makeLabel(QString::fromStdString(shownImage_->parent_path().string()), systemFont(10),
                                 TextStyle::tertiary, fileRow_);
        folder->setObjectName(QStringLiteral("fileFolder"));
        texts->addWidget(name);
        texts->addWidget(folder);
        row->addLayout(texts, 1);
        clearFile_ = makeButton({}, ControlSize::regular, ButtonStyle::plain, fileRow_);
        clearFile_->setObjectName(QStringLiteral("clearFile"));
        auto* clearLayout = new QHBoxLayout(clearFile_);
        clearLayout->setContentsMargins(0, 0, 0, 0);
        QWidget* clearSymbol = makeSymbol(QStringLiteral("xmark.circle.fill"), 13, foreground(TextStyle::tertiary), clearFile_);
        // The symbol lies over the button, so mouse events have to pass through it to reach the
        // button.
        clearSymbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        clearLayout->addWidget(clearSymbol);
        // The file itself is left alone.
        connect(clearFile_, &QPushButton::clicked, this, [this] { appState_.setOfflineDMGPath(std::nullopt); });
        row->addWidget(clearFile_);
        chooser->addWidget(fileRow_);
    }
    offlineBlock_->layout()->addWidget(selectFileHolder_);
    // A child created under an already visible parent is not visible by itself. In the other modes
    // the hidden offlineBlock_ still keeps it off the screen.
    selectFileHolder_->show();
}

OfflineImageSheet::OfflineImageSheet(QWidget* parent)
    : QDialog(parent)
    , cancel_(makeButton(QStringLiteral("Cancel"), ControlSize::regular, ButtonStyle::automatic, this))
    , browse_(makeButton(QStringLiteral("Browse..."), ControlSize::regular, ButtonStyle::borderedProminent, this))
{
    setObjectName(QStringLiteral("offlineImageSheet"));
    // Blocks input to the parent window while the sheet is open, but not to unrelated windows.
    setWindowModality(Qt::WindowModal);
    setFixedSize(360, 220);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(16);
    stack->addWidget(makeSymbol(QStringLiteral("doc.badge.plus"), 36, foreground(TextStyle::secondary), this), 0, Qt::AlignHCenter);
    stack->addWidget(makeLabel(QStringLiteral("Select Update DMG"), headlineFont(), TextStyle::primary, this), 0, Qt::AlignHCenter);
    stack->addWidget(makeLabel(QStringLiteral("Choose the QUARN VESK update DMG file."), subheadlineFont(), TextStyle::secondary, this),
                     0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(browse_);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    // Escape rejects a dialog by itself; Return browses.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Forwards the click without closing the dialog, so cancelling the file choice leads back to
    // this sheet.
    connect(browse_, &QPushButton::clicked, this, &OfflineImageSheet::browseRequested);
    browse_->setDefault(true);
}

} // namespace quarn::updater::views
