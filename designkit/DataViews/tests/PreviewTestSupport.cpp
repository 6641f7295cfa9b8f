/*
 * Support for tests whose work ends on other threads, along with generated files for them to read.
 * The waiting helpers alternate between main-thread events and time for the thread pool, because a
 * result may need both to arrive. HeldFile builds on that with a named pipe, which keeps its
 * reader waiting until release is called.
 */
#include "designkit/DataViews/tests/PreviewTestSupport.h"

#include "core/Qt/QtMainThreadExecutor.h"
#include "core/Services/FileCacheService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace quarn::kit::testing {

bool runUntil(const std::function<bool()>& done)
{
    // A folder of ten thousand entries takes 2 s to list on two busy cores.
    const QDeadlineTimer deadline(std::chrono::seconds(120));
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThreadPool::globalInstance()->waitForDone(10);
    }
    // Asked once more, so a condition met in the last round still counts; false means that time
    // ran out.
    return done();
}

void settle()
{
    // Runs for the full 300 ms, for tests that expect nothing to happen.
    const QDeadlineTimer deadline(300);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThreadPool::globalInstance()->waitForDone(10);
    }
}

void writeFile(const std::filesystem::path& file, const QByteArray& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the function returns.
    std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
}

QByteArray pngBytes(QColor left, QColor right)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(left);
    // The temporary painter is gone after this statement, so drawing has ended before the image is
    // saved.
    QPainter(&image).fillRect(QRect(20, 0, 20, 20), right);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pdfBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::red);
    // The PDF is completed when painting ends, so this must come before the bytes are returned.
    painter.end();
    return bytes;
}

bool cachedCopyExists(const std::filesystem::path& output, const std::string& name)
{
    // With an error code a missing cache folder gives false instead of an exception.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(output / FileCacheService::cacheFolderName, error), end;
         !error && entry != end; entry.increment(error)) {
        if (entry->path().filename() == name)
            return true;
    }
    return false;
}

HeldFile::HeldFile(std::filesystem::path path) : path_(std::move(path))
{
    if (::mkfifo(path_.c_str(), 0600) != 0)
        ADD_FAILURE() << "cannot make the pipe " << path_;
}

HeldFile::~HeldFile()
{
    // A reader still blocked on the pipe would otherwise wait forever.
    if (!released_)
        release();
}

void HeldFile::release(const std::string& content)
{
    // Set first, so the destructor does not wait a second time if no reader turns up.
    released_ = true;
    int pipe = -1;
    // Opening for writing without blocking succeeds once a reader has it open.
    runUntil([&] {
        // runUntil asks once more after success; this check keeps that call from opening a second
        // descriptor.
        if (pipe < 0)
            pipe = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return pipe >= 0;
    });
    if (pipe < 0)
        return;
    const auto written = ::write(pipe, content.data(), content.size());
    EXPECT_EQ(written, static_cast<ssize_t>(content.size()));
    ::close(pipe);
}

EvidenceFiles::EvidenceFiles()
{
    QtMainThreadExecutor::install();
    std::filesystem::create_directories(evidence / "one");
    std::filesystem::create_directories(evidence / "two");
    std::ofstream(evidence / "notes.txt") << "hello";
    std::ofstream(evidence / "one" / "same.txt") << "from one";
    std::ofstream(evidence / "two" / "same.txt") << "from two";
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    std::ofstream(evidence / "blob.bin", std::ios::binary) << std::string("\0\1\2\3", 4);
}

} // namespace quarn::kit::testing
