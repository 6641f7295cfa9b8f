#include "updater/app/Views/Alert.h"

#include "updater/app/Views/ViewStyle.h"

#include "designkit/Theme/BoundedText.h"

#include <QAbstractTextDocumentLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace quarn::updater::views {

namespace {

// The widest an alert's message is shown.
constexpr int messageWidth = 400;

// How an alert's message wraps: at its words, and inside a word that no line
// holds, such as a long path, so that every character is shown.
constexpr QTextOption::WrapMode messageWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;

// An alert's message, selectable, measured once for its text and font: a
// message box asks its own label for its size some forty times as it opens,
// and each answer lays the whole message out.
class MessageLabel : public QLabel {
public:
    explicit MessageLabel(const QString& text)
        : QLabel(text)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignTop | Qt::AlignLeft);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The label draws through a document of its own, which it sets to wrap
        // at words alone each time it lays it out anew: the layout that follows
        // wraps it as the message is measured.
        if (auto* shown = findChild<QTextDocument*>()) {
            connect(shown->documentLayout(), &QAbstractTextDocumentLayout::update, this, [shown] {
                if (shown->defaultTextOption().wrapMode() != messageWrap)
                    shown->setDefaultTextOption(wrapped(shown->defaultTextOption()));
            });
        }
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
    // Whether a paragraph of `document`, laid out, takes more than a line.
    static bool wraps(const QTextDocument& document)
    {
        for (QTextBlock paragraph = document.begin(); paragraph.isValid(); paragraph = paragraph.next()) {
            if (paragraph.layout()->lineCount() > 1)
                return true;
        }
        return false;
    }

    static QTextOption wrapped(QTextOption option)
    {
        option.setWrapMode(messageWrap);
        return option;
    }

    // The message laid out as the label draws it, in a document of its text
    // and font wrapped at messageWidth. One whose every paragraph fits a line
    // is as wide as the widest and laid out again at that width, where a line
    // can break after all: a glyph reaching past a line's end counts there.
    QSize measured() const
    {
        if (!size_) {
            QTextDocument document;
            document.setDocumentMargin(0);
            document.setDefaultFont(font());
            document.setDefaultTextOption(wrapped(QTextOption(alignment())));
            document.setPlainText(text());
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
