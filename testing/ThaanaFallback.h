#pragma once

// Qt draws Thaana from a fallback font, which on some machines it knows by no
// family name: asking a QRawFont of it for its family then reads past an
// empty list. The tests of views showing Thaana say whether this machine is
// one of them, so that a pass here is known to have met that font.

#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace quarn::testing {

// Whether a font Qt draws Thaana from in the application's font has no
// family name. Asked in a child process, which the read past the list may end.
inline bool thaanaFallbackIsNameless()
{
    QTextLayout layout(QString::fromUtf8("ދިވެހި"), QGuiApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGSEGV, SIG_DFL);
        ::signal(SIGBUS, SIG_DFL);
        for (const QGlyphRun& run : runs) {
            if (run.rawFont().familyName().isEmpty())
                ::_exit(1);
        }
        ::_exit(0);
    }
    EXPECT_GT(child, 0) << "no child to ask the font's name in";
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

// Says, in the test's log and its report, whether this machine's Thaana
// fallback font has no family name.
inline void sayWhetherThaanaFallbackIsNameless()
{
    static const bool nameless = thaanaFallbackIsNameless();
    ::testing::Test::RecordProperty("thaanaFallbackFontHasNoFamilyName", nameless ? "yes" : "no");
    std::cout << "This machine's fallback font for Thaana " << (nameless ? "has no family name" : "has a family name")
              << "\n";
}

} // namespace quarn::testing
