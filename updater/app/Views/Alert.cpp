#include "updater/app/Views/Alert.h"

#include "updater/app/Views/ViewStyle.h"

#include "designkit/Theme/BoundedText.h"

#include <QLabel>
#include <QPushButton>
#include <map>
#include <memory>

namespace quarn::updater::views {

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
    // The message can quote a tool at any length; the box lays out what a few lines can show.
    box->setInformativeText(kit::boundedParagraph(message));
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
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
