/*
 * Runs the field, popover and sheets of a dropdown without knowing the type of its options; a
 * derived class builds the lists through makePopoverList, makeSearchList and
 * makeListSelectionSheet. A click on the field only sets showPopover or showSheet, and the content
 * is built in answer to that change. Closing works the same way, by setting the flag to false, so
 * picks, close buttons and owners share one path. The search text belongs to the control rather
 * than to a sheet, which is why it outlives each sheet.
 */
#include "designkit/Controls/QuarnDropdownBase.h"

#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/FreshSheet.h"
#include "designkit/Controls/Popover.h"
#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/QuarnSearchBar.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/Theme/QuarnAsset.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace quarn::kit {

namespace {

constexpr int fieldVerticalPadding = 8;
constexpr int summarySpacing = 4;
constexpr int badgePadding = 6;
constexpr double chevronSize = 18;
constexpr double defaultPopoverWidth = 300;
constexpr int popoverMaxHeight = 300;
constexpr int searchSheetHeight = 350;
constexpr int listSelectionSheetHeight = 550;
constexpr int searchHeaderPadding = 10;
constexpr int searchHeaderSpacing = 16;
constexpr double closeButtonHeight = 32;

// Lengths from QWIDGETSIZE_MAX up, infinity included, become Qt's value for no limit, because
// lround has no usable result for infinity. Others are rounded: 299.6 gives 300.
int points(double length)
{
    return length >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : static_cast<int>(std::lround(length));
}

} // namespace

DropdownCountBadge::DropdownCountBadge(QWidget* parent)
    : QLabel(parent)
{
    setContentsMargins(badgePadding, badgePadding, badgePadding, badgePadding);
    setAlignment(Qt::AlignCenter);
    setLabelText(this, QString(), Font::medium(QuarnFontSize::b3), Color::appSecondary());
}

void DropdownCountBadge::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before QLabel::paintEvent opens its own, as a widget
        // takes only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The smaller side sets the circle, which is then centred: a 30 by 24 badge gets a circle
        // 24 wide that starts at x = 3.
        const double diameter = std::min(width(), height());
        QRectF circle(0, 0, diameter, diameter);
        circle.moveCenter(QRectF(rect()).center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::appPrimary().resolved());
        painter.drawEllipse(circle);
    }
    // The label draws the number last, so that it lies on top of the circle.
    QLabel::paintEvent(event);
}

DropdownFieldButton::DropdownFieldButton(QWidget* parent)
    : QAbstractButton(parent)
    , box_(new FieldBox(this))
    , summaryText_(new QLabel(box_))
    , countBadge_(new DropdownCountBadge(box_))
    , chevron_(new QuarnAsset(systemSymbol(QStringLiteral("chevron.down")), true, std::nullopt, chevronSize,
                              Color::appPrimary(), ContentMode::fit, box_))
{
    auto* frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(box_);
    // The attribute covers the box's children as well, so a press on the text, badge or chevron
    // lands on this button.
    box_->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(Metrics::defaultPadding, fieldVerticalPadding, Metrics::defaultPadding,
                            fieldVerticalPadding);
    row->setSpacing(Metrics::defaultSpacing);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(summarySpacing);
    summary->addWidget(summaryText_, 0, Qt::AlignVCenter);
    summary->addWidget(countBadge_, 0, Qt::AlignVCenter);
    row->addLayout(summary);
    row->addStretch();
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    countBadge_->hide();
    FocusRing::attach(this, Metrics::CornerRadius::inputField);
}

void DropdownFieldButton::showSummary(std::size_t chosenCount, const std::optional<QString>& choice,
                                      const QString& placeholder)
{
    const QFont font = Font::regular(QuarnFontSize::b2);
    // A count above zero wins over a single choice. Each branch sets text and colour together
    // because the label is reused: a choice shown after the placeholder must also lose the
    // placeholder's paler colour.
    if (chosenCount > 0) {
        setLabelText(summaryText_, QCoreApplication::translate("QuarnDropdown", "Plugin Selected"), font,
                     Color::textPrimary());
        countBadge_->setText(QString::number(chosenCount));
    } else if (choice) {
        setLabelText(summaryText_, *choice, font, Color::textPrimary());
    } else {
        setLabelText(summaryText_, placeholder, font, Color::textTertiary());
    }
    // Set on each call, so a badge left from an earlier count disappears when the list becomes
    // empty.
    countBadge_->setVisible(chosenCount > 0);
}

QuarnDropdownBase::QuarnDropdownBase(std::optional<QString> title, QString placeholder, DropdownType dropdownType,
                                     double maxWidth, std::optional<double> sheetWidth,
                                     std::optional<double> popoverWidth, Binding<bool>& showError,
                                     Binding<bool>& isDisabled, bool isMultiSelection, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , placeholder_(std::move(placeholder))
    , dropdownType_(dropdownType)
    , maxWidth_(maxWidth)
    , sheetWidth_(sheetWidth)
    , popoverWidth_(popoverWidth)
    , showError_(showError)
    , isDisabled_(isDisabled)
    , isMultiSelection_(isMultiSelection)
    , field_(new DropdownFieldButton(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(Metrics::SpacingBetween::inputFieldTitleAndField));
    if (title_) {
        caption_ = new QLabel(this);
        setLabelText(caption_, *title_, Font::regular(QuarnFontSize::b2), Color::textPrimary());
        column->addWidget(caption_);
    }
    column->addWidget(field_);
    setMaximumWidth(points(maxWidth_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(field_, &QAbstractButton::clicked, this, &QuarnDropdownBase::open);
    connect(&showError_, &BindingNotifier::changed, this, &QuarnDropdownBase::refresh);
    connect(&isDisabled_, &BindingNotifier::changed, this, &QuarnDropdownBase::refresh);
    connect(&showPopover, &BindingNotifier::changed, this, &QuarnDropdownBase::followPopover);
    // The content is built when the sheet is presented, not here, where the derived class does not
    // exist yet and its list builders could not be called. The pointer kept in sheet_ lets the
    // destructor find the sheet.
    presentFreshSheet(this, showSheet, [this] {
        QWidget* content = makeSheet();
        sheet_ = content;
        return content;
    });
    // Takes over the starting values of both flags, since the connections above report only later
    // changes. The summary is left to the derived class.
    refresh();
}

QuarnDropdownBase::~QuarnDropdownBase()
{
    // The sheet lives on the window and reads this control's state; a
    // closed one may still wait to be deleted.
    if (sheet_)
        delete sheet_->window();
}

// Ignores case and matches anywhere in the title, so "AR" finds "Bar chart". The search is not
// trimmed: a single space matches only titles that contain one.
bool QuarnDropdownBase::passesSearch(const QString& title, const QString& search)
{
    return search.isEmpty() || title.toLower().contains(search.toLower());
}

void QuarnDropdownBase::refresh()
{
    if (caption_)
        applyTint(caption_, isDisabled_.value() ? Color::appPlaceholder() : Color::textPrimary());
    field_->box()->setShowsError(showError_.value());
    field_->setEnabled(!isDisabled_.value());
}

void QuarnDropdownBase::open()
{
    if (dropdownType_ == DropdownType::popover)
        showPopover.set(true);
    else
        showSheet.set(true);
}

void QuarnDropdownBase::followPopover()
{
    // Comparing the flag with popover_ makes repeated notifications harmless: an open popover is
    // not built twice, and a closed one is not closed again.
    if (showPopover.value() && !popover_) {
        // The callback handed to the popover only clears the flag; the change then comes back to
        // this method, which does the closing.
        auto* popover = new Popover(this, [this] { showPopover.set(false); });
        auto* layout = new QVBoxLayout(popover);
        layout->setContentsMargins(0, 0, 0, 0);
        // A new list is made for each opening, so it starts from the selection as it stands now.
        QWidget* list = makePopoverList();
        list->setFixedWidth(points(popoverWidth_.value_or(defaultPopoverWidth)));
        // Only the height may shrink: a short list stays below this limit, while the width is
        // fixed.
        list->setMaximumHeight(popoverMaxHeight);
        layout->addWidget(list);
        // Below the whole control, caption included, centred on it.
        popover_ = popover;
        popover->showBeside(this, rect(), PopoverSide::below);
    } else if (!showPopover.value() && popover_) {
        // A pick closes the popover from inside one of its rows.
        QWidget* closing = popover_;
        // Cleared before hiding, so that a call back into this method during hide() finds no
        // popover left to close.
        popover_.clear();
        closing->hide();
        // Deletion waits for the event loop, because the handler of the picked row may still be
        // running inside this widget.
        closing->deleteLater();
    }
}

QWidget* QuarnDropdownBase::makeSheet()
{
    if (!isMultiSelection_)
        return makeSearchSheet();
    QWidget* sheet = makeListSelectionSheet();
    // The multiple-selection sheet gets only a height here; sheetWidth_ applies to the search
    // sheet alone.
    sheet->setFixedHeight(listSelectionSheetHeight);
    return sheet;
}

QWidget* QuarnDropdownBase::makeSearchSheet()
{
    // The sheet works directly on the control's searchText, so a new sheet opens already filtered
    // by the previous search. Its callbacks use this control, which therefore has to outlive the
    // sheet.
    auto* sheet = new DropdownSearchSheet(
        searchText, [this](const QString& search) { return makeSearchList(search); },
        [this] { showSheet.set(false); });
    if (sheetWidth_)
        sheet->setFixedWidth(points(*sheetWidth_));
    sheet->setFixedHeight(searchSheetHeight);
    return sheet;
}

DropdownSearchSheet::DropdownSearchSheet(Binding<QString>& searchText,
                                         std::function<QWidget*(const QString&)> makeList,
                                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , searchText_(searchText)
    , makeList_(std::move(makeList))
    , column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(searchHeaderPadding, searchHeaderPadding, searchHeaderPadding, searchHeaderPadding);
    headerRow->setSpacing(searchHeaderSpacing);
    searchBar_ = new QuarnSearchBar(QStringLiteral("Search.."), searchText_, true, {}, header);
    headerRow->addWidget(searchBar_, 1);
    closeButton_ = new QuarnCapsuleButton(QStringLiteral("Close"), Font::medium(QuarnFontSize::b1),
                                          Color::textPrimary(), withOpacity(Color::appPlaceholder(), 0.3),
                                          closeButtonHeight, std::move(onClose), header);
    headerRow->addWidget(closeButton_);
    column_->addWidget(header);

    column_->addWidget(systemDivider(this));

    // The first list respects a search text left from an earlier opening, which may not be empty.
    list_ = makeList_(searchText_.value());
    column_->addWidget(list_, 1);
    // Connected after the list is in the column, because refilter replaces list_ in its place
    // there.
    connect(&searchText_, &BindingNotifier::changed, this, &DropdownSearchSheet::refilter);
}

void DropdownSearchSheet::refilter()
{
    QWidget* filtered = makeList_(searchText_.value());
    // replaceWidget puts the new list in the old one's position and returns the old layout item,
    // which the caller owns. Deleting that item does not delete the old list itself.
    delete column_->replaceWidget(list_, filtered);
    // The old list is still a child of the sheet until its deferred deletion, so it is hidden at
    // once to keep it from showing along with the new one.
    list_->hide();
    list_->deleteLater();
    list_ = filtered;
}

} // namespace quarn::kit
