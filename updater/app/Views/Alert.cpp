#include "updater/app/Views/Alert.h"

#include "updater/app/Views/ViewStyle.h"
#include "updater/app/Views/WrappingLabel.h"

#include "designkit/Theme/BoundedText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace quarn::updater::views {

namespace {

// The widest an alert's message is shown.
constexpr int messageWidth = 400;

// An alert's message in `font`, selectable by keyboard too, measured once for
// its text and font: a message box asks its own label for its size some forty
// times as it opens, and each answer lays the whole message out. It is as
// large as its measure, in whichever font it is given.
class MessageLabel : public WrappingLabel {
public:
    MessageLabel(const QString& text, const QFont& font)
        : WrappingLabel(text)
    {
        setFont(font);
        setAlignment(Qt::AlignTop | Qt::AlignLeft);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override { return measured(); }
    QSize minimumSizeHint() const override { return measured(); }

protected:
    void changeEvent(QEvent* event) override
    {
        WrappingLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            size_.reset();
            resize(measured());
        }
    }

private:
    // Whether a paragraph of `document`, laid out, takes more than a line.
    static bool wraps(const QTextDocument& document)
    {
        for (QTextBlock paragraph = document.begin(); paragraph.isValid(); paragraph = paragraph.next()) {
            if (paragraph.layout()->lineCount() > 1)
                return true;
        }
        return false;
    }

    // The message laid out as the label draws it, wrapped at messageWidth.
    // One whose every paragraph fits a line is as wide as the widest and laid
    // out again at that width, where a line can break after all: a glyph
    // reaching past a line's end counts there.
    QSize measured() const
    {
        if (!size_) {
            QTextDocument document;
            holdTextAsDrawn(document);
            document.setTextWidth(messageWidth);
            const qreal widest = document.idealWidth(); // lays it all out
            if (!wraps(document))
                document.setTextWidth(std::ceil(widest));
            size_ = QSize(static_cast<int>(document.textWidth()), static_cast<int>(std::ceil(document.size().height())));
        }
        return *size_;
    }

    mutable std::optional<QSize> size_;
};

// Where an alert shows its message: the whole label while the alert fits its
// screen, and past that as much of it as the screen has room for, scrolling.
// It draws in its message's font and follows its message's size.
class MessageArea : public QScrollArea {
public:
    MessageArea(MessageLabel* message, QWidget* box)
        : QScrollArea(box)
    {
        setFont(message->font());
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The label keeps its measure: each resize would lay its text out anew.
        setWidgetResizable(false);
        // Tab goes on to the message itself, as it did before it scrolled.
        setFocusPolicy(Qt::NoFocus);
        setWidget(message);
    }

    // Shows at most `height` pixels of the message, scrolling past them.
    void showAtMost(int height)
    {
        if (height == most_)
            return;
        most_ = height;
        updateGeometry();
    }

    QSize sizeHint() const override { return shown(); }
    QSize minimumSizeHint() const override { return shown(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::Resize)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // The label's measure, which the area shows whole, or the part of it that
    // fits beside a scroll bar.
    QSize shown() const
    {
        const QSize message = widget()->sizeHint();
        if (message.height() <= most_)
            return message;
        return {message.width() + verticalScrollBar()->sizeHint().width(), most_};
    }

    int most_ = QWIDGETSIZE_MAX;
};

// A message box that lies within the screen it is shown on, its window's frame
// included: its message gets the room the title, the buttons, the margins and
// the frame leave. A window manager frames the window only once it is shown,
// so the box fits itself again, and moves into the screen, once it learns its
// frame from the window system (as it is moved, resized or activated), and
// only then: after that it stays where the user puts it.
class AlertBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    void showMessageIn(MessageArea* area) { area_ = area; }

protected:
    // Qt places the box on its parent's screen after it is shown: it is sized
    // for that one.
    void showEvent(QShowEvent* event) override
    {
        if (!event->spontaneous()) {
            if (parentWidget() != nullptr)
                setScreen(parentWidget()->screen());
            framed_ = false;
            fitMessage();
        }
        QMessageBox::showEvent(event);
    }

    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        const auto type = event->type();
        if (event->spontaneous() && !framed_ && isVisible()
            && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate))
            keepWithinTheScreen();
        return handled;
    }

private:
    // The window's frame as the window system has it now: the widget's own
    // record of it is renewed only when the window system moves or resizes
    // the window, which a window manager need not do as it frames it.
    QMargins frame() const
    {
        const QWindow* window = windowHandle();
        return window != nullptr ? window->frameMargins() : QMargins();
    }

    // Gives the message the room the rest of the box and its frame, as far as
    // it is known, leave on the screen.
    void fitMessage()
    {
        if (area_ == nullptr || layout() == nullptr)
            return;
        const int rest = layout()->totalMinimumSize().height() - area_->minimumSizeHint().height();
        const QMargins around = frame();
        const int room = screen()->availableGeometry().height() - around.top() - around.bottom() - rest;
        area_->showAtMost(std::max(room, area_->fontMetrics().lineSpacing()));
    }

    // Once the frame is known, where the box leaves the screen with it: the
    // message fitted to the frame, which resizes the box, and the box, frame
    // and all, moved within the screen (to its top when it is taller).
    void keepWithinTheScreen()
    {
        const QMargins around = frame();
        if (around.isNull())
            return;
        framed_ = true;
        const QRect framed = geometry().marginsAdded(around);
        const QRect available = screen()->availableGeometry();
        if (available.contains(framed))
            return;
        fitMessage();
        const auto within = [](int at, int length, int start, int room) {
            return std::max(start, std::min(at, start + room - length));
        };
        move(within(framed.x(), framed.width(), available.x(), available.width()),
             within(framed.y(), framed.height(), available.y(), available.height()));
    }

    MessageArea* area_ = nullptr;
    bool framed_ = false;
};

} // namespace

FlagPresenter::Presentation makeAlert(QWidget* parent, const QString& title, const QString& message,
                                      const std::vector<AlertButton>& buttons)
{
    auto* box = new AlertBox(parent);
    box->setObjectName(title);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    // Both texts are shown as they are, never read as markup: the message can
    // name a drive or a file as a tool reports it. The box's own format
    // reaches its title only; the message's label is set before it is laid out.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    // The message can quote a tool at any length; the box lays out what a few
    // lines can show. The box keeps it as its informative text, and shows it
    // in a label of ours in the place of its own, in an area that scrolls once
    // the box would be taller than its screen.
    box->setInformativeText(kit::boundedParagraph(message));
    box->setFont(systemFont(12));
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: 600; font-size: 13px; }"));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")); grid != nullptr && informative != nullptr) {
        // A widget put in under the box's style sheet keeps the application's
        // font: ours are given the box's, the label before it is measured.
        auto* shown = new MessageLabel(box->informativeText(), box->font());
        auto* area = new MessageArea(shown, box);
        delete grid->replaceWidget(informative, area);
        box->showMessageIn(area);
        informative->hide();
        informative->setObjectName(QStringLiteral("qt_msgbox_replacedlabel"));
        shown->setObjectName(QStringLiteral("qt_msgbox_informativelabel"));
    }
    // Its words can be selected and copied, into a note or a message to
    // support: by mouse, or by keyboard once Tab has reached them. After the
    // style sheet, whose change sets the box's own choice again.
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        if (auto* label = box->findChild<QLabel*>(QString::fromLatin1(name))) {
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            label->setFocusPolicy(Qt::StrongFocus);
        }
    }
    auto actions = std::make_shared<std::map<QAbstractButton*, std::function<void()>>>();
    for (const AlertButton& button : buttons) {
        QPushButton* added = box->addButton(button.title, button.role);
        added->setFont(box->font());
        if (button.role == QMessageBox::RejectRole) {
            box->setEscapeButton(added);
            box->setDefaultButton(added);
        }
        if (button.role == QMessageBox::DestructiveRole)
            added->setStyleSheet(QStringLiteral("color: %1;").arg(SystemColor::red().resolved().name()));
        (*actions)[added] = button.action;
    }
    return FlagPresenter::Presentation{box, [box, actions] {
                                           const auto chosen = actions->find(box->clickedButton());
                                           if (chosen != actions->end() && chosen->second)
                                               chosen->second();
                                       }};
}

} // namespace quarn::updater::views
