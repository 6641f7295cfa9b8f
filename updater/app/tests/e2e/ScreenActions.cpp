#include "updater/app/tests/e2e/ScreenActions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace quarn::updater::e2e {
namespace {

std::vector<QWidget*> windowsOnScreen()
{
    std::vector<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            windows.push_back(window);
    return windows;
}

template <typename Widget>
std::vector<Widget*> visibleWidgets()
{
    std::vector<Widget*> found;
    for (QWidget* window : windowsOnScreen())
        for (Widget* widget : window->findChildren<Widget*>())
            if (widget->isVisibleTo(window))
                found.push_back(widget);
    return found;
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // The loop sleeps until an event comes; the timer wakes it to look again
    // at what no event of this thread announces (a helper's progress, a file
    // on the disk). processEvents with a time limit would never sleep: it
    // drops WaitForMoreEvents, and the test would take a whole core from the
    // updater and its helper while it waits.
    QTimer lookAgain;
    lookAgain.start(10ms);
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QStringList textsOnScreen()
{
    QStringList texts;
    for (QLabel* label : visibleWidgets<QLabel>())
        if (!label->text().isEmpty())
            texts << label->text();
    for (QAbstractButton* button : visibleWidgets<QAbstractButton>())
        if (!button->text().isEmpty())
            texts << button->text();
    return texts;
}

bool showsText(const QString& text, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return textsOnScreen().contains(text); }, limit);
}

QAbstractButton* visibleButton(const QString& text)
{
    for (QAbstractButton* button : visibleWidgets<QAbstractButton>())
        if (button->text() == text)
            return button;
    return nullptr;
}

std::optional<QString> click(QWidget& widget, std::optional<QPoint> at)
{
    const QString name = widget.objectName().isEmpty() ? QString::fromUtf8(widget.metaObject()->className()) : widget.objectName();
    if (!widget.isVisible())
        return name + " is not on screen";
    if (!widget.isEnabled())
        return name + " is disabled";
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != widget.window() && !modal->isAncestorOf(&widget))
        return name + " is behind the dialog " + modal->objectName();
    const QPoint global = widget.mapToGlobal(at.value_or(widget.rect().center()));
    QWidget* hit = QApplication::widgetAt(global);
    if (hit != &widget && !widget.isAncestorOf(hit))
        return name + " is covered by " + (hit ? hit->objectName() + " (" + hit->metaObject()->className() + ")" : QString("nothing of ours"));
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.mapFromGlobal(global));
    return std::nullopt;
}

std::optional<QString> clickButton(const QString& text, std::chrono::milliseconds limit)
{
    QAbstractButton* button = nullptr;
    waitUntil([&] {
        button = visibleButton(text);
        return button && button->isEnabled();
    }, limit);
    if (!button)
        return "no button \"" + text + "\" on screen; it shows: " + textsOnScreen().join(" | ");
    return click(*button);
}

void answerNextFileDialog(QWidget& window, const std::filesystem::path& file)
{
    // The window's: a dialog that never opens leaves no watch to answer a later test's.
    auto* watch = new QTimer(&window);
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, &window, path = QString::fromStdString(file.string())] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->parentWidget() != &window)
            return;
        watch->stop();
        watch->deleteLater();
        // A dialog that is still open after a while was not answered; closing it
        // lets the test report that instead of waiting for ever.
        QTimer::singleShot(10s, dialog, [dialog] { dialog->reject(); });
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QAbstractButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (!name || !open)
            return;
        // Pasted rather than typed key by key: the name field's completion list
        // takes the keys of a path while it is open.
        name->setFocus();
        name->setText(path);
        QTest::mouseClick(open, Qt::LeftButton);
    });
    watch->start();
}

} // namespace quarn::updater::e2e
