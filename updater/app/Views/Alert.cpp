#include "updater/app/Views/Alert.h"

#include "updater/app/Views/ViewStyle.h"

#include "designkit/Theme/BoundedText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>

#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace quarn::updater::views {

namespace {

// The width an alert's message wraps at.
constexpr int messageWidth = 400;

// An alert's message, measured once for its font: a message box asks its own
// label for its size some forty times as it opens, and each answer lays the
// whole message out.
class MessageLabel : public QLabel {
public:
    explicit MessageLabel(const QString& text)
        : QLabel(text)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override { return measured(); }
    QSize minimumSizeHint() const override { return measured(); }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange)
            size_.reset();
        QLabel::changeEvent(event);
    }

private:
    // The message wrapped at messageWidth, at its words as the label draws it.
    QSize measured() const
    {
        if (!size_) {
            QTextLayout layout(text(), font());
            QTextOption wrapped;
            wrapped.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(wrapped);
            layout.beginLayout();
            qreal widest = 0;
            qreal height = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(messageWidth);
                line.setPosition({0, height});
                height += line.height();
                widest = std::max(widest, line.naturalTextWidth());
            }
            layout.endLayout();
            size_ = QSize(std::min(messageWidth, static_cast<int>(std::ceil(widest))), static_cast<int>(std::ceil(height)));
        }
        return *size_;
    }

    mutable std::optional<QSize> size_;
};

} // namespace

FlagPresenter::Presentation makeAlert(QWidget* parent, const QString& title, const QString& message,
                                      const std::vector<AlertButton>& buttons)
{
    auto* box = new QMessageBox(parent);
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
    // in a label of ours in the place of its own.
    box->setInformativeText(kit::boundedParagraph(message));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")); grid != nullptr && informative != nullptr) {
        auto* shown = new MessageLabel(box->informativeText());
        delete grid->replaceWidget(informative, shown);
        informative->hide();
        informative->setObjectName(QStringLiteral("qt_msgbox_replacedlabel"));
        shown->setObjectName(QStringLiteral("qt_msgbox_informativelabel"));
    }
    box->setFont(systemFont(12));
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: 600; font-size: 13px; }"));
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
