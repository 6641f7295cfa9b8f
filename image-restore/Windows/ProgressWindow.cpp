#include "image-restore/Windows/ProgressWindow.h"

#include "designkit/Theme/BoundedText.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace halvex {

namespace {

constexpr int maximumPercentage = 100;

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent)
    : QMainWindow(parent), taskDescription_(new QLabel(tr("Preparing…"))), progressIndicator_(new QProgressBar)
{
    // The task names the image's path as given: shown as it is, never read as markup.
    taskDescription_->setTextFormat(Qt::PlainText);
    taskDescription_->setWordWrap(true);
    progressIndicator_->setRange(0, maximumPercentage);
    progressIndicator_->setValue(0);
    progressIndicator_->setTextVisible(false);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(taskDescription_);
    layout->addWidget(progressIndicator_);
    setCentralWidget(content);
    setMinimumSize(480, 120);
    resize(480, 120);

    QMenu* applicationMenu = menuBar()->addMenu(tr("&Image-Restore"));
    applicationMenu->addAction(tr("About HALVEX Image-Restore"), this, &ProgressWindow::showCustomAboutWindow);
    applicationMenu->addSeparator();
    QAction* quit = applicationMenu->addAction(tr("Quit"), this, &ProgressWindow::quitRequested);
    quit->setShortcut(QKeySequence::Quit);
}

void ProgressWindow::setInitialIndeterminateWithString(const QString& text) { setInitialState(text, false); }

void ProgressWindow::setInitialDeterminateWithString(const QString& text) { setInitialState(text, true); }

void ProgressWindow::setInitialState(const QString& text, bool determinate)
{
    // A path from the command line: the label lays out what a paragraph can show of it.
    taskDescription_->setText(quarn::kit::boundedParagraph(text));
    progressIndicator_->setValue(0);
    // A range of 0 to 0 is Qt's busy (indeterminate) bar.
    progressIndicator_->setRange(0, determinate ? maximumPercentage : 0);
}

void ProgressWindow::showPercentage(qint64 percentage)
{
    progressIndicator_->setRange(0, maximumPercentage);
    progressIndicator_->setValue(static_cast<int>(std::clamp<qint64>(percentage, 0, maximumPercentage)));
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    emit closeRequested();
}

} // namespace halvex
