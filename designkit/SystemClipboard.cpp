/*
 * Gives the core a writer that puts text on Qt's clipboard from the application's thread.
 */
#include "designkit/SystemClipboard.h"

#include "core/Utils/Utils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

namespace quarn::kit {

void installSystemClipboard()
{
    Utils::setClipboardWriter([](const std::string& text) {
        auto* application = QGuiApplication::instance();
        if (!application)
            return;
        // Converted before any queueing: `text` is only a reference and may be gone when the event
        // loop runs `put`, which therefore holds its own copy.
        const QString plainText = QString::fromStdString(text);
        auto put = [plainText] { QGuiApplication::clipboard()->setText(plainText); };
        if (QThread::currentThread() == application->thread())
            put();
        else
            QMetaObject::invokeMethod(application, put, Qt::QueuedConnection);
    });
}

} // namespace quarn::kit
