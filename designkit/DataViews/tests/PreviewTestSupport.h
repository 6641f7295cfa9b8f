#pragma once

#include "testing/TemporaryDirectory.h"

#include <QByteArray>
#include <QColor>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace quarn::kit::testing {

// Runs the event loop and the thread pool until `done` holds, or until a
// limit many times what the work takes on a heavily loaded machine, which only
// work that hangs reaches; whether it holds.
bool runUntil(const std::function<bool()>& done);

// Lets work already under way (copies, decoding) finish and deliver its results.
void settle();

void writeFile(const std::filesystem::path& file, const QByteArray& bytes);
// A PNG picture of 40 by 20 pixels: `left` in its left half, `right` in its right.
QByteArray pngBytes(QColor left, QColor right);
// A one-page PDF whose upper half is red.
QByteArray pdfBytes();

// Whether the preview cache under `output` holds a copy named `name`.
bool cachedCopyExists(const std::filesystem::path& output, const std::string& name);

// A file whose copy cannot finish until the test says so: a named pipe that a
// reader blocks on until release() writes `content` and closes it. Released at
// the latest when it goes away, so no copy is left waiting.
class HeldFile {
public:
    explicit HeldFile(std::filesystem::path path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Waits (running the event loop) for a reader, then hands it `content`.
    void release(const std::string& content = "released");

private:
    std::filesystem::path path_;
    bool released_ = false;
};

// Evidence to preview and an output folder for the cache, with the Qt main
// thread installed as the core's: "notes.txt" ("hello"), "one/same.txt" and
// "two/same.txt" (one name, two files), and "blob.bin" (binary).
class EvidenceFiles : public ::testing::Test {
protected:
    EvidenceFiles();

    quarn::testing::TemporaryDirectory evidence;
    quarn::testing::TemporaryDirectory output;
};

} // namespace quarn::kit::testing
