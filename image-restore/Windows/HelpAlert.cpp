/*
 * Loads the fixed-pitch font and shows a modal dialog made of a title, a body text and an OK
 * button; the caller passes the font in, and the dialog lives on the stack for one blocking exec()
 * call.
 */
#include "image-restore/Windows/HelpAlert.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvex {

QFont monospacedFont(const std::filesystem::path& resourceFolder)
{
    const QString file = QString::fromStdString((resourceFolder / "RobotoMono-Regular.ttf").string());
    // A file that can't be loaded gives the id -1, for which Qt returns no families, so one check
    // covers a failed load.
    const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(file));
    if (families.isEmpty())
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont font(families.first());
    font.setStyleHint(QFont::Monospace);
    return font;
}

void showAlertMonospacedBody(const QString& title, const QString& body, const QFont& bodyFont, QWidget* parent)
{
    QDialog alert(parent);
    alert.setWindowTitle(title);

    auto* message = new QLabel(title);
    message->setTextFormat(Qt::PlainText);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);

    auto* text = new QPlainTextEdit(body);
    text->setReadOnly(true);
    // This must follow setReadOnly, which sets interaction flags of its own that would let the
    // text be selected with the mouse.
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->setFont(bodyFont);
    text->setFrameShape(QFrame::NoFrame);
    text->setStyleSheet(QStringLiteral("background: transparent;"));
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFontMetrics metrics(text->font());
    // With wrapping off, a body with 3 newlines has 4 lines and gets 5 line heights, one to spare.
    text->setMinimumSize(400, metrics.lineSpacing() * (body.count(QLatin1Char('\n')) + 2));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &alert, &QDialog::accept);

    auto* layout = new QVBoxLayout(&alert);
    layout->addWidget(message);
    layout->addWidget(text);
    layout->addWidget(buttons);
    alert.exec();
}

} // namespace halvex
