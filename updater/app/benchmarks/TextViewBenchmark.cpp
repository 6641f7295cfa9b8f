// Not a test: `quarn_text_view_benchmark [runs]` shows text Qt lays out
// slowly in the views that show what files, drives and tools hold, each step
// beside a reference measured in turn, and prints a Markdown table of the
// main thread's processor time, least / median / most of the runs (default 5):
//   - the kit's text preview (600×400, then widened to 700×450) of a flooded
//     line or of lines of breaks, beside ordinary text or line feeds: the
//     processor time of the step and the repaint after it
//   - the updater's log console of 200 drive names of 31 flags and 40 tool
//     lines of 2 000, shown beside the lines in sight alone, and hovered on a
//     line of flags beside a line of as many letters: the processor time in
//     the longest stall
//   - the helper's window for an image path of 1 000 flags, beside a path of
//     as many letters: the processor time in the longest stall
//   - a tool tip and the updater's alert of 4 096 code units of 🎉, each first
//     shown beside one of as many letters: the processor time in the longest
//     stall
// The tests count the work these steps do; this measures what it costs.

#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"
#include "designkit/QuarnDesignKit.h"
#include "designkit/Theme/PlainText.h"
#include "image-restore/Windows/ProgressWindow.h"
#include "testing/RunFigures.h"
#include "testing/StallMeter.h"
#include "updater/app/Views/Alert.h"
#include "updater/app/Views/LogConsoleView.h"

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace {

using quarn::testing::RunFigures;
using quarn::testing::StallMeter;

int runs = 5;

// Ends the benchmark when what it waits for does not come.
void require(bool held, const std::string& what)
{
    if (!held) {
        std::cerr << what << '\n';
        std::exit(1);
    }
}

// Prints one row: the step, its figures and its reference's.
void report(const std::string& step, const RunFigures& measured, const std::string& reference,
            const RunFigures& referenceFigures)
{
    std::cout << "| " << step << " | " << measured.text() << " | " << reference << " | " << referenceFigures.text()
              << " |\n";
}

// Processor time the main thread used in `step` and in painting `window` after it.
double processorTimeOf(QWidget& window, const std::function<void()>& step)
{
    const double start = StallMeter::processorMilliseconds();
    step();
    QCoreApplication::processEvents();
    window.repaint();
    return StallMeter::processorMilliseconds() - start;
}

// 85 lines of 1 023 times `character`.
QString linesOf(QChar character)
{
    return (QString(character).repeated(1023) + "\n").repeated(85);
}

// About 193 KB of ordinary lines of letters.
QString plainText()
{
    QString plain;
    for (int line = 0; plain.size() < 193'000; ++line)
        plain += QString("%1 The quick brown fox jumps over the lazy dog, and the dog sleeps on.\n").arg(line, 6);
    return plain;
}

bool write(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

void measurePreview(const QTemporaryDir& folder)
{
    const struct {
        const char* name;
        QString text;
        const char* referenceName;
        QString reference;
    } files[]{
        {"\"Z\" + 120 000 × U+0301", "Z" + QString(QChar(0x0301)).repeated(120'000), "193 KB of lines", plainText()},
        {"128 000 × U+0628, no spaces", QString(QChar(0x0628)).repeated(128'000), "193 KB of lines", plainText()},
        {"85 × 1 023 × U+FDD0", linesOf(QChar(0xFDD0)), "193 KB of lines", plainText()},
        {"85 × 1 023 × U+FDD1", linesOf(QChar(0xFDD1)), "193 KB of lines", plainText()},
        {"85 × 1 023 × \\f", linesOf(u'\f'), "line feeds", linesOf(u'\n')},
        {"85 × 1 023 × \\v", linesOf(u'\v'), "line feeds", linesOf(u'\n')},
    };
    quarn::kit::QLPreviewViewContainer container;
    container.show();
    QSignalSpy shown(&container, &quarn::kit::QLPreviewViewContainer::previewShown);
    int index = 0;
    for (const auto& file : files) {
        // Names of their own: the previewer ignores a request for the file it shows.
        const QString flooded = folder.filePath(QString("flooded-%1.txt").arg(++index));
        const QString reference = folder.filePath(QString("reference-%1.txt").arg(index));
        require(write(flooded, file.text) && write(reference, file.reference),
                "cannot write into " + folder.path().toStdString());
        const auto measure = [&](const QString& path, RunFigures& show, RunFigures& resize) {
            container.resize(600, 400);
            QCoreApplication::processEvents();
            show.runs.push_back(processorTimeOf(container, [&] {
                container.updatePreview(path.toStdString());
                require(shown.wait(60'000), "the preview did not show " + path.toStdString());
            }));
            resize.runs.push_back(processorTimeOf(container, [&] { container.resize(700, 450); }));
        };
        RunFigures show, resize, referenceShow, referenceResize;
        measure(flooded, show, resize); // the first text shown also loads the font
        show.runs.clear();
        resize.runs.clear();
        for (int run = 0; run < runs; ++run) {
            measure(reference, referenceShow, referenceResize);
            measure(flooded, show, resize);
        }
        report(std::string("preview of ") + file.name + ": show", show, file.referenceName, referenceShow);
        report(std::string("preview of ") + file.name + ": resize", resize, file.referenceName, referenceResize);
    }
}

void measureLogConsole()
{
    using quarn::updater::views::LogConsoleView;
    const QString flag = QString::fromUtf8("\U0001F1FA\U0001F1F8");
    const std::string toolSaid = "[t] [INFO] tool said: ";
    std::deque<std::string> lines;
    for (int line = 0; line < 200; ++line)
        lines.push_back("[t] [INFO] Found external drive \"" + flag.repeated(31).toStdString() + "\"");
    for (int line = 0; line < 40; ++line)
        lines.push_back(toolSaid + flag.repeated(2'000).toStdString());
    lines.push_back(toolSaid + std::string(8'000, 'a')); // as many code units as those of flags

    LogConsoleView console(nullptr, std::chrono::milliseconds(0));
    console.resize(600, 200);
    console.setLogs(lines);
    console.show();
    require(QTest::qWaitForWindowExposed(&console), "the console was not shown");
    QListView& list = console.listView();
    const int inSight = list.indexAt(QPoint(0, list.viewport()->height() - 1)).row() + 1;
    const std::deque<std::string> linesInSight(lines.begin(), lines.begin() + inSight);

    const auto showStall = [](const std::deque<std::string>& shownLines) {
        LogConsoleView fresh(nullptr, std::chrono::milliseconds(0));
        fresh.resize(600, 200);
        return quarn::testing::busiestStallIn([&] {
            fresh.setLogs(shownLines);
            fresh.show();
            require(QTest::qWaitForWindowExposed(&fresh), "the console was not shown");
        });
    };
    RunFigures all, sighted;
    for (int run = 0; run < runs; ++run) {
        sighted.runs.push_back(showStall(linesInSight));
        all.runs.push_back(showStall(lines));
    }
    report("log console of 200 lines of 31 flags and 40 of 2 000: show", all,
           "its " + std::to_string(inSight) + " lines in sight alone", sighted);

    const int plainRow = static_cast<int>(lines.size()) - 1;
    const int flagsRow = plainRow - 1;
    list.scrollToBottom();
    require(QTest::qWaitFor([&] {
                return list.visualRect(console.model().index(flagsRow)).intersects(list.viewport()->rect());
            }),
            "the long lines did not come into sight");
    const auto hoverStall = [&](int row) {
        const QPoint at = list.visualRect(console.model().index(row)).center();
        const double stall = quarn::testing::busiestStallIn([&] {
            QHelpEvent event(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
            QApplication::sendEvent(list.viewport(), &event);
        });
        QToolTip::hideText();
        require(QTest::qWaitFor([] { return !QToolTip::isVisible(); }), "the tool tip stayed");
        return stall;
    };
    hoverStall(plainRow); // the first tool tip also loads its fonts and styles
    RunFigures flags, plain;
    for (int run = 0; run < runs; ++run) {
        plain.runs.push_back(hoverStall(plainRow));
        flags.runs.push_back(hoverStall(flagsRow));
    }
    report("log console: hovering a line of 2 000 flags", flags, "a line of 8 000 letters", plain);
}

void measureHelperWindow()
{
    const QString opening = QStringLiteral("Writing Image from \"Source\" (");
    const QString flag = QString::fromUtf8("\U0001F1FA\U0001F1F8");
    const auto showStall = [&](const QString& path) {
        halvex::ProgressWindow window;
        window.setInitialDeterminateWithString(opening + path + ") to \"Destination\"");
        return quarn::testing::busiestStallIn([&] { window.show(); });
    };
    showStall(flag); // the first window also loads its fonts and styles
    RunFigures flags, plain;
    for (int run = 0; run < runs; ++run) {
        plain.runs.push_back(showStall(QString(4000, 'a')));
        flags.runs.push_back(showStall(flag.repeated(1000)));
    }
    report("helper's window for an image path of 1 000 flags: show", flags, "a path of 4 000 letters", plain);
}

// A tool tip and an alert of party emoji, each shown first for its text,
// beside one of as many letters.
void measureEmojiMessages()
{
    const QString party = QString::fromUtf8("\U0001F389").repeated(2048);
    const QString letters(party.size(), QLatin1Char('a'));
    QWidget window;
    window.resize(600, 400);
    window.show();
    require(QTest::qWaitForWindowExposed(&window), "the window was not shown");

    const auto toolTipStall = [&](const QString& text) {
        const double stall = quarn::testing::busiestStallIn(
            [&] { QToolTip::showText(window.mapToGlobal(QPoint(20, 20)), quarn::kit::plainToolTip(text), &window); });
        QToolTip::hideText();
        require(QTest::qWaitFor([] { return !QToolTip::isVisible(); }), "the tool tip stayed");
        return stall;
    };
    const auto alertStall = [&](const QString& text) {
        std::unique_ptr<QDialog> alert(quarn::updater::views::makeAlert(
                                           &window, QStringLiteral("Confirm Target Drive"), text,
                                           {{QStringLiteral("Cancel"), QMessageBox::RejectRole, {}}})
                                           .dialog);
        return quarn::testing::busiestStallIn([&] { alert->open(); });
    };
    // The first of each also loads its fonts and styles.
    toolTipStall(letters);
    alertStall(letters);
    RunFigures toolTip, toolTipLetters, alert, alertLetters;
    for (int run = 0; run < runs; ++run) {
        toolTipLetters.runs.push_back(toolTipStall(letters));
        toolTip.runs.push_back(toolTipStall(party));
        alertLetters.runs.push_back(alertStall(letters));
        alert.runs.push_back(alertStall(party));
    }
    report("tool tip of 2 048 × 🎉 (4 096 code units): show", toolTip, "as many letters", toolTipLetters);
    report("updater's alert of 2 048 × 🎉: show", alert, "as many letters", alertLetters);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc > 1)
        runs = std::atoi(argv[1]);
    if (runs < 1) {
        std::cerr << "usage: quarn_text_view_benchmark [runs, 1 or more]\n";
        return 2;
    }
    quarn::kit::QuarnDesignKit::initlize();
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        std::cerr << "cannot make a temporary folder\n";
        return 1;
    }
    std::cout << "| step, " << runs << " runs in turn with its reference | processor time: least/median/most "
              << "| reference | its processor time |\n|---|---|---|---|\n";
    measurePreview(folder);
    measureLogConsole();
    measureHelperWindow();
    measureEmojiMessages();
    return 0;
}
