/*
 * Runs the companion tools' self-tests and shows their outcome as plain text in a scrolling
 * widget. Showing the widget starts the report on a worker thread with its own copy of the bundle,
 * and a future watcher brings the finished text back to the widget's thread. The text is kept as a
 * string and in the label, and one setter changes both.
 */
#include "core/Views/ImagingBinariesTestView.h"

#include "core/Utils/BinarySelfTest.h"

#include <QFontDatabase>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <exception>
#include <functional>
#include <utility>

namespace quarn {
namespace {

using ToolTest = BinarySelfTest::RunResult (*)(double, const Bundle&);

// The six tests in their order, with the label each result is shown under.
const std::array<std::pair<const char*, ToolTest>, 6> toolTests{{
    {"dc3dd", &BinarySelfTest::testDc3dd},
    {"du", &BinarySelfTest::testDu},
    {"ewfverify", &BinarySelfTest::testEwfVerify},
    {"ewfacquire", &BinarySelfTest::testEwfAcquire},
    {"ssl", &BinarySelfTest::testOpenSSL},
    {"rsync", &BinarySelfTest::testRsync},
}};

std::string failureLine(const std::exception& error)
{
    return std::string("❌ Binary self-test failed: ") + error.what() + "\n";
}

std::string shown(const std::string& text)
{
    return text.empty() ? "<empty>" : text;
}

} // namespace

std::string imagingBinariesReport(const Bundle& bundle, double timeoutSeconds)
{
    // A failure arrives as an exception, so the results of this pass can be dropped.
    try {
        for (const auto& [label, test] : toolTests)
            test(timeoutSeconds, bundle);
    } catch (const std::exception& error) {
        return failureLine(error);
    }

    std::string report = "✅ Verification succeeded.\n\n";
    // Collected apart from the heading, so a tool that fails in the second pass discards the
    // blocks already built and leaves the heading with the failure line.
    std::string blocks;
    try {
        for (const auto& [label, test] : toolTests) {
            const auto result = test(timeoutSeconds, bundle);
            blocks += std::string(label) + ":\n  exitCode: " + std::to_string(result.exitCode) + "\n  stdout: "
                + shown(result.standardOutput) + "\n  stderr: " + shown(result.standardError) + "\n\n";
        }
    } catch (const std::exception& error) {
        return report + failureLine(error);
    }
    return report + blocks;
}

ImagingBinariesTestView::ImagingBinariesTestView(Bundle bundle, QWidget* parent)
    : QWidget(parent), bundle_(std::move(bundle))
{
    text_ = new QLabel(outputText_);
    // Plain text keeps Qt from reading "<empty>" or a tool's output as markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setContentsMargins(16, 16, 16, 16);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // Created without a parent: the scroll area takes ownership of the label, and the layout gives
    // the scroll area to this widget.
    scrollArea_ = new QScrollArea;
    scrollArea_->setWidget(text_);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setFrameShape(QFrame::NoFrame);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);

    // Connected before any run is started, so no finish can be missed.
    connect(&run_, &QFutureWatcher<std::string>::finished, this,
            [this] { setOutputText(QString::fromStdString(run_.result())); });
}

void ImagingBinariesTestView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    runSelfTests();
}

// Showing the view again during a run makes the watcher follow the new future. The earlier run
// still goes on to its end, but its report is no longer delivered.
void ImagingBinariesTestView::runSelfTests()
{
    // The tools may take their whole time limit: they run on a worker, and
    // the report replaces the text on the main thread.
    run_.setFuture(QtConcurrent::run([bundle = bundle_] { return imagingBinariesReport(bundle); }));
}

void ImagingBinariesTestView::setOutputText(const QString& text)
{
    // Both copies are updated before the signal, so a listener that reads outputText() gets the
    // new report.
    outputText_ = text;
    text_->setText(text);
    emit outputTextChanged();
}

} // namespace quarn
