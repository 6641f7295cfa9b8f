/*
 * Shows what the orchestrator currently knows about connected drives as one of four bodies: a
 * connected drive, a list of blank drives to restore, a warning about several drives, or a prompt
 * to connect one. Each change signal leads to refresh(), which compares the content and its drives
 * with what is on screen and calls rebuild() only on a difference. rebuild() replaces the whole
 * body, so widgets inside it live no longer than one rebuild. User input leaves the card in two
 * ways: Rescan goes to the orchestrator, and a click on a recovery row goes to AppState, which
 * holds the drive awaiting confirmation.
 */
#include "updater/app/Views/DriveCard.h"

#include "core/Utils/Utils.h"
#include "updater/core/AppState.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

namespace quarn::updater::views {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The drives a content lists, so that the card is rebuilt only when they change.
std::vector<DriveInfo> drivesShown(DriveCardContent content, const UpdateOrchestrator& orchestrator)
{
    switch (content) {
    // Dereferences the optional, so the content has to come from driveCardContent() on the same
    // orchestrator state, as it does in refresh() and rebuild().
    case DriveCardContent::detectedDrive: return {*orchestrator.detectedDrive()};
    case DriveCardContent::recoveryList: return orchestrator.blankExternalDrives();
    case DriveCardContent::multipleDrives: return orchestrator.multipleDrivesDetected();
    case DriveCardContent::noDrive: return {};
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new enumerator is not handled above.
    return {};
}

// The comparison depends on order: the same two drives listed the other way round count as a
// change. A difference in a field that is not compared here causes no rebuild, so a field newly
// shown on the card has to be added.
bool sameDrives(const std::vector<DriveInfo>& lhs, const std::vector<DriveInfo>& rhs)
{
    return std::ranges::equal(lhs, rhs, [](const DriveInfo& a, const DriveInfo& b) {
        return a.id == b.id && a.name == b.name && a.serialNumber == b.serialNumber
               && a.physicalDiskNode == b.physicalDiskNode && a.capacity == b.capacity;
    });
}

QVBoxLayout* paddedStack(QWidget* owner, int spacing)
{
    auto* stack = new QVBoxLayout(owner);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(spacing);
    return stack;
}

QLabel* prompt(const QString& text, QWidget* parent)
{
    return makeLabel(text, systemFont(11, Weight::medium), TextStyle::secondary, parent);
}

} // namespace

// The limit is applied while the value is still unsigned: a capacity of 2^63 becomes 2^63 - 1,
// where a bare cast would turn it negative.
QString formattedCapacity(std::uint64_t capacity)
{
    // The formatter takes a signed count; larger capacities are shown as the largest it takes.
    const auto signedCount = static_cast<std::int64_t>(
        std::min<std::uint64_t>(capacity, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    return QString::fromStdString(Utils::formatSize(signedCount, Utils::CountStyle::file));
}

// The order of the tests sets the priority. A detected drive wins even in recovery mode, and
// recovery mode without a blank drive falls through to the last two cases: with two entries in
// multipleDrivesDetected() the result is multipleDrives, with none it is noDrive.
DriveCardContent driveCardContent(const UpdateOrchestrator& orchestrator)
{
    if (orchestrator.detectedDrive())
        return DriveCardContent::detectedDrive;
    if (orchestrator.recoveryMode() && !orchestrator.blankExternalDrives().empty())
        return DriveCardContent::recoveryList;
    if (orchestrator.multipleDrivesDetected().empty())
        return DriveCardContent::noDrive;
    return DriveCardContent::multipleDrives;
}

// Builds the name line and the serial and capacity line shared by the connected drive's row and
// the rows of the multiple drives notice.
QWidget* makeDriveSummary(const DriveInfo& drive, double nameSize, Weight nameWeight, double detailSize, QWidget* parent)
{
    auto* summary = new QWidget(parent);
    summary->setObjectName(QStringLiteral("driveSummary"));
    auto* lines = new QVBoxLayout(summary);
    lines->setContentsMargins(0, 0, 0, 0);
    // The name size picks the spacing: the connected drive's 14 gives 3, the 12 of a multiple
    // drives row gives 2.
    lines->setSpacing(nameSize >= 14 ? 3 : 2);
    auto* name = makeLabel(text(drive.name), systemFont(nameSize, nameWeight), TextStyle::primary, summary);
    name->setObjectName(QStringLiteral("driveName"));
    lines->addWidget(name);

    auto* details = new QHBoxLayout;
    details->setSpacing(6);
    auto* serial = makeLabel(text(drive.serialNumber), monospacedFont(detailSize), TextStyle::secondary, summary);
    serial->setObjectName(QStringLiteral("serialNumber"));
    auto* capacity = makeLabel(formattedCapacity(drive.capacity), systemFont(detailSize), TextStyle::secondary, summary);
    capacity->setObjectName(QStringLiteral("capacity"));
    details->addWidget(serial);
    details->addWidget(makeLabel(QStringLiteral("·"), systemFont(13), TextStyle::tertiary, summary));
    details->addWidget(capacity);
    details->addStretch(1);
    lines->addLayout(details);
    return summary;
}

DriveCard::DriveCard(UpdateOrchestrator& orchestrator, AppState& appState, QWidget* parent)
    : Card(parent)
    , orchestrator_(orchestrator)
    , appState_(appState)
{
    setObjectName(QStringLiteral("driveCard"));
    connect(&orchestrator_, &UpdateOrchestrator::changed, this, &DriveCard::refresh);
    // Builds the first body right away, since the card would otherwise stay empty until the
    // orchestrator's next change.
    rebuild();
}

void DriveCard::refresh()
{
    const DriveCardContent content = driveCardContent(orchestrator_);
    // The signal does not say what changed. Skipping the rebuild when nothing shown differs keeps
    // the present buttons in place, so that an unrelated change does not replace one while it is
    // being pressed.
    if (body_ != nullptr && content == content_ && sameDrives(drivesShown(content, orchestrator_), shownDrives_))
        return;
    rebuild();
}

void DriveCard::rebuild()
{
    content_ = driveCardContent(orchestrator_);
    shownDrives_ = drivesShown(content_, orchestrator_);
    // These pointers refer to widgets inside the old body. They are dropped before it goes, and
    // the functions called below fill them again for contents that have such buttons; for a
    // connected drive they stay empty and null.
    recoveryRows_.clear();
    rescan_ = nullptr;
    if (body_ != nullptr) {
        // Later: the change may come from a click on one of its own buttons.
        body_->hide();
        // The old body exists until control returns to the event loop. Being hidden, it takes no
        // room in the layout beside the new one meanwhile.
        body_->deleteLater();
    }
    switch (content_) {
    // front() has an element here, because drivesShown() returns exactly one drive for this
    // content.
    case DriveCardContent::detectedDrive: body_ = detectedDriveRow(shownDrives_.front()); break;
    case DriveCardContent::recoveryList: body_ = recoveryList(shownDrives_); break;
    case DriveCardContent::noDrive: body_ = noDriveRow(); break;
    case DriveCardContent::multipleDrives: body_ = multipleDrivesNotice(shownDrives_); break;
    }
    layout()->addWidget(body_);
    // Widgets created under an already visible parent start hidden; showing the new body here lets
    // it take the old one's place at once.
    body_->show();
}

QWidget* DriveCard::detectedDriveRow(const DriveInfo& drive)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("detectedDriveRow"));
    auto* items = new QHBoxLayout(row);
    items->setContentsMargins(14, 14, 14, 14);
    items->setSpacing(12);
    items->addWidget(makeIconTile(QStringLiteral("externaldrive.fill"), kit::Color(brandGold()), row));
    items->addWidget(makeDriveSummary(drive, 14, Weight::semibold, 11, row));
    items->addStretch(1);

    auto* badge = new QHBoxLayout;
    badge->setSpacing(4);
    badge->addWidget(makeDot(7, SystemColor::green(), row));
    auto* connected = makeLabel(QStringLiteral("Connected"), systemFont(10, Weight::medium), SystemColor::green(), row);
    connected->setObjectName(QStringLiteral("connected"));
    badge->addWidget(connected);
    items->addLayout(badge);
    return row;
}

// Heads both the recovery list and the multiple drives notice. It also creates the Rescan button,
// so calling it sets rescan_.
QWidget* DriveCard::noticeHeader(const kit::Color& tint, const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("noticeHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(makeIconTile(QStringLiteral("externaldrive.fill.badge.exclamationmark"), tint, header));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLabel = makeLabel(title, systemFont(14, Weight::semibold), TextStyle::primary, header);
    titleLabel->setObjectName(QStringLiteral("noticeTitle"));
    auto* subtitleLabel = makeLabel(subtitle, systemFont(11), TextStyle::secondary, header);
    subtitleLabel->setObjectName(QStringLiteral("noticeSubtitle"));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts);
    row->addStretch(1);
    row->addWidget(makeRescanButton(header));
    return header;
}

// Records the new button in rescan_. A body calls this at most once, so the pointer refers to the
// one Rescan button on the card.
QPushButton* DriveCard::makeRescanButton(QWidget* parent)
{
    rescan_ = makeButton(QStringLiteral("Rescan"), ControlSize::small, ButtonStyle::automatic, parent);
    rescan_->setObjectName(QStringLiteral("rescan"));
    // Not disabled while a rescan runs: each press starts another.
    connect(rescan_, &QPushButton::clicked, this, [this] { orchestrator_.rescan(); });
    return rescan_;
}

// Rows are added in the order of the drives, and recoveryRows_ therefore has the same order as
// shownDrives_.
QWidget* DriveCard::recoveryList(const std::vector<DriveInfo>& drives)
{
    auto* list = new QWidget(this);
    list->setObjectName(QStringLiteral("recoveryList"));
    QVBoxLayout* stack = paddedStack(list, 10);
    stack->addWidget(noticeHeader(SystemColor::red(), QStringLiteral("Recovery Mode"),
                                  QStringLiteral("No QUARN VESK partitions found — drive may need re-imaging"), list));
    stack->addWidget(makeDivider(list));
    stack->addWidget(prompt(QStringLiteral("Select the blank external drive to restore:"), list));
    for (const DriveInfo& drive : drives)
        stack->addWidget(recoveryRow(drive, list));
    return list;
}

// The whole row is one button without text of its own; its look comes from the filled panel laid
// over it and the labels inside that panel.
QPushButton* DriveCard::recoveryRow(const DriveInfo& drive, QWidget* parent)
{
    auto* row = makeButton({}, ControlSize::regular, ButtonStyle::plain, parent);
    row->setObjectName(QStringLiteral("recoveryRow"));
    auto* back = new RoundedFill(8, kit::Color(brandGold(0.05), brandGold(0.08)), kit::Color(brandGold(0.3)), row);
    // The panel covers the button, so mouse events have to pass through it and its children for
    // the click to reach the button.
    back->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* backLayout = new QVBoxLayout(row);
    backLayout->setContentsMargins(0, 0, 0, 0);
    backLayout->addWidget(back);

    auto* items = new QHBoxLayout(back);
    items->setContentsMargins(10, 10, 10, 10);
    items->setSpacing(10);
    items->addWidget(makeSymbol(QStringLiteral("externaldrive.fill"), 14, kit::Color(brandGold()), back));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeLabel(text(drive.name), systemFont(12, Weight::medium), TextStyle::primary, back));
    // Shows the disk node where makeDriveSummary() shows the serial number.
    auto* detail = makeLabel(text(drive.physicalDiskNode) + QStringLiteral(" · ") + formattedCapacity(drive.capacity),
                             monospacedFont(10), TextStyle::secondary, back);
    detail->setObjectName(QStringLiteral("recoveryDetail"));
    texts->addWidget(detail);
    items->addLayout(texts);
    items->addStretch(1);
    items->addWidget(makeSymbol(QStringLiteral("arrow.right.circle.fill"), 13, kit::Color(brandGold()), back));

    // The drive is captured by value: the reference points into shownDrives_, which the next
    // rebuild overwrites.
    connect(row, &QPushButton::clicked, this, [this, drive] {
        // The drive is set before the flag, so that whatever reacts to the flag already finds the
        // drive it has to confirm.
        appState_.setPendingRecoveryDrive(drive);
        appState_.setShowingDriveConfirmation(true);
    });
    recoveryRows_.push_back(row);
    return row;
}

// Unlike the recovery rows, these have no click connected: the user gets on by unplugging drives
// and pressing Rescan.
QWidget* DriveCard::multipleDrivesNotice(const std::vector<DriveInfo>& drives)
{
    auto* notice = new QWidget(this);
    notice->setObjectName(QStringLiteral("multipleDrivesNotice"));
    QVBoxLayout* stack = paddedStack(notice, 10);
    stack->addWidget(noticeHeader(SystemColor::orange(), QStringLiteral("Multiple Drives Detected"),
                                  QStringLiteral("QUARN VESK Updater can only update one drive at a time"), notice));
    stack->addWidget(makeDivider(notice));
    stack->addWidget(prompt(QStringLiteral("Disconnect the other drive(s) and click Rescan to proceed:"), notice));
    const kit::Color orange = SystemColor::orange();
    for (const DriveInfo& drive : drives) {
        // The fill is given per colour scheme, 5 % orange in light and 8 % in dark, the same
        // strengths as the gold of a recovery row.
        auto* row = new RoundedFill(8, kit::Color(withOpacity(orange.light(), 0.05), withOpacity(orange.dark(), 0.08)),
                                    withOpacity(orange, 0.3), notice);
        row->setObjectName(QStringLiteral("multipleDriveRow"));
        auto* items = new QHBoxLayout(row);
        items->setContentsMargins(8, 8, 8, 8);
        items->setSpacing(10);
        items->addWidget(makeSymbol(QStringLiteral("externaldrive.fill"), 14, orange, row));
        items->addWidget(makeDriveSummary(drive, 12, Weight::medium, 10, row));
        items->addStretch(1);
        stack->addWidget(row);
    }
    return notice;
}

// Also what recovery mode shows while neither a blank drive nor several drives are found; Rescan
// lets the user look again after plugging one in.
QWidget* DriveCard::noDriveRow()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("noDriveRow"));
    auto* items = new QHBoxLayout(row);
    items->setContentsMargins(14, 14, 14, 14);
    items->setSpacing(12);
    items->addWidget(makeIconTile(QStringLiteral("externaldrive.fill.badge.questionmark"), SystemColor::orange(), row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(makeLabel(QStringLiteral("No QUARN VESK Drive"), systemFont(14, Weight::semibold), TextStyle::primary, row));
    texts->addWidget(makeLabel(QStringLiteral("Connect your QUARN VESK SSD to continue"), systemFont(11), TextStyle::secondary, row));
    items->addLayout(texts);
    items->addStretch(1);
    items->addWidget(makeRescanButton(row));
    return row;
}

} // namespace quarn::updater::views
