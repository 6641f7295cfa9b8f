#pragma once

// Evidence text that reads as markup. A view that takes it as markup lays out
// hundreds of nested tables, or opens the local files it names: a named pipe,
// whose open waits for a writer, or a picture, which it then shows.

#include "testing/NamedPipe.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QString>
#include <QTextDocument>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>

namespace quarn::testing {

// What a user sees of `text` in a label of `format`: Qt reads an automatic
// label's text as markup whenever it looks like markup.
inline QString shownText(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

inline QString shownText(const QLabel& label) { return shownText(label.text(), label.textFormat()); }

// The kinds of text that read as markup.
enum class Markup {
    nestedTables,                // 270 nested tables, 4 050 characters
    pictureThatIsANamedPipe,     // a caption with a picture that is a named pipe
    localPicture,                // a local picture alone
    entitiesSpacesAndLineBreaks, // escaped markup as typed, runs of spaces, line breaks, a last empty line
};

inline constexpr Markup everyMarkup[]{Markup::nestedTables, Markup::pictureThatIsANamedPipe, Markup::localPicture,
                                      Markup::entitiesSpacesAndLineBreaks};

// A test's name for its case of `kind`.
inline std::string markupName(const ::testing::TestParamInfo<Markup>& info)
{
    constexpr const char* names[]{"NestedTables", "PictureThatIsANamedPipe", "LocalPicture",
                                  "EntitiesSpacesAndLineBreaks"};
    return names[static_cast<int>(info.param)];
}

// A folder holding a named pipe and a picture, and texts that name them in
// markup. It tells whether either was opened: a view stuck opening the pipe is
// let through after a few seconds, so that it stalls its test instead of
// hanging it.
class MarkupEvidence {
public:
    MarkupEvidence()
    {
        QImage picture(600, 800, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        if (!picture.save(QString::fromStdString(picturePath().string()), "PNG"))
            throw std::runtime_error("cannot write " + picturePath().string());
        makeNamedPipe(pipePath());
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch_ < 0 || ::inotify_add_watch(watch_, folder_.path().c_str(), IN_OPEN) < 0)
            throw std::system_error(errno, std::system_category(), "inotify on " + folder_.path().string());
        letThrough_ = std::jthread([this](std::stop_token stop) { letReadersThrough(stop); });
    }

    ~MarkupEvidence()
    {
        letThrough_.request_stop();
        letThrough_.join();
        ::close(watch_);
    }

    MarkupEvidence(const MarkupEvidence&) = delete;
    MarkupEvidence& operator=(const MarkupEvidence&) = delete;

    std::filesystem::path pipePath() const { return folder_ / "photo.jpg"; }
    std::filesystem::path picturePath() const { return folder_ / "picture.png"; }

    // The evidence's text of each kind.
    QString text(Markup kind) const
    {
        switch (kind) {
        case Markup::nestedTables:
            return QStringLiteral("<table><tr><td>").repeated(270);
        case Markup::pictureThatIsANamedPipe:
            return QStringLiteral("Photo <img src=\"%1\"> caption").arg(QString::fromStdString(pipePath().string()));
        case Markup::localPicture:
            return QStringLiteral("<img src=\"%1\">").arg(QString::fromStdString(picturePath().string()));
        case Markup::entitiesSpacesAndLineBreaks:
            return QStringLiteral("&lt;b&gt; &amp;amp;\n\n  <b>two  spaces</b>\t<br>\n");
        }
        return {};
    }

    // Whether the pipe or the picture was opened since the evidence was made.
    bool opened()
    {
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(watch_, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                inotify_event event{};
                std::memcpy(&event, events + at, sizeof event);
                // Events of the folder itself carry no name.
                if (event.len > 0)
                    opened_ = true;
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
        return opened_ || pipeLetThrough_;
    }

private:
    void letReadersThrough(std::stop_token stop)
    {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        const auto never = [] { return false; };
        wake.wait_for(lock, stop, std::chrono::seconds(3), never);
        while (!stop.stop_requested()) {
            // Succeeds only while a reader is opening the pipe, which then reads its end.
            const int writer = ::open(pipePath().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                pipeLetThrough_ = true;
                ::close(writer);
            }
            wake.wait_for(lock, stop, std::chrono::milliseconds(50), never);
        }
    }

    TemporaryDirectory folder_;
    int watch_ = -1;
    bool opened_ = false;
    std::atomic<bool> pipeLetThrough_ = false;
    std::jthread letThrough_;
};

} // namespace quarn::testing
