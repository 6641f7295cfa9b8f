#include "updater/app/Views/CompletionView.h"

#include "designkit/Theme/BoundedText.h"
#include "updater/app/Views/InterruptedRunsCard.h"
#include "updater/app/Views/ScreenHeader.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>

namespace quarn::updater::views {

namespace {

QString logFilePath(const UpdateOrchestrator& orchestrator)
{
    return QString::fromStdString(orchestrator.logStore().logFileURL().string());
}

// Word-wrapped text as tall as it needs to be, in an area that scrolls once
// the screen has less room: an error of any length leaves the window its size
// and the rest of the screen in view.
class ScrollingText : public QScrollArea {
public:
    ScrollingText(QLabel* text, QWidget* parent)
        : QScrollArea(parent)
        , text_(text)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(text);
        // The screen's own background shows through.
        viewport()->setAutoFillBackground(false);
        text->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    // The whole text at the area's width: a short text needs no scrolling.
    QSize sizeHint() const override
    {
        return {text_->sizeHint().width(), text_->heightForWidth(width() - 2 * frameWidth()) + 2 * frameWidth()};
    }
    // Two lines of a longer text, so that scrolling shows.
    QSize minimumSizeHint() const override
    {
        return {0, std::min(sizeHint().height(), 2 * text_->fontMetrics().lineSpacing() + 2 * frameWidth())};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }

private:
    QLabel* text_;
};

} // namespace

CompletionView::CompletionView(UpdateOrchestrator& orchestrator, bool success, DesktopServices desktop, QWidget* parent)
    : ScreenBackground(parent)
    , orchestrator_(orchestrator)
    , success_(success)
    , desktop_(std::move(desktop))
    , header_(new ScreenHeader(36, this))
{
    setObjectName(QStringLiteral("CompletionView"));
    const kit::Color& outcome = success ? SystemColor::green() : SystemColor::red();
    header_->rule().setColors({outcome});

    auto* result = new QVBoxLayout;
    result->setSpacing(14);
    result->addWidget(makeSymbol(success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), 52,
                                 outcome, this),
                      0, Qt::AlignHCenter);
    title_ = makeLabel(success ? QStringLiteral("Update Complete") : QStringLiteral("Update Failed"),
                       systemFont(20, Weight::semibold), TextStyle::primary, this);
    title_->setObjectName(QStringLiteral("title"));
    result->addWidget(title_, 0, Qt::AlignHCenter);

    if (success) {
        message_ = makeLabel(QStringLiteral("Your QUARN VESK drive has been updated successfully.\nYou can safely disconnect it."),
                             systemFont(13), TextStyle::secondary, this);
        message_->setAlignment(Qt::AlignHCenter);
        result->addWidget(message_, 0, Qt::AlignHCenter);
    } else {
        const std::optional<UpdateError>& error = orchestrator_.error();
        // An error's texts can quote a tool at any length: the labels lay out what
        // a few lines can show, and the log keeps the whole.
        const QString description = error && !error->errorDescription().empty()
                                        ? kit::boundedParagraph(error->errorDescription())
                                        : QStringLiteral("An unknown error occurred.");
        auto* failure = new QVBoxLayout;
        failure->setSpacing(4);
        failure->setContentsMargins(32, 0, 32, 0);
        message_ = makeLabel(description, systemFont(13), SystemColor::red(), this);
        message_->setAlignment(Qt::AlignHCenter);
        message_->setWordWrap(true);
        failure->addWidget(new ScrollingText(message_, this));
        if (const auto notice = error ? error->configurationsNotice() : std::nullopt) {
            // Outside the scrolling error text: however long the error, this stays in view,
            // and the folder's path whole, however long its folders' names.
            configurationsNotice_ = makeWrappingLabel(kit::boundedParagraph(*notice), systemFont(12, Weight::semibold),
                                                      TextStyle::primary, this);
            configurationsNotice_->setObjectName(QStringLiteral("configurationsNotice"));
            configurationsNotice_->setAlignment(Qt::AlignHCenter);
            failure->addWidget(configurationsNotice_);
        }
        if (error) {
            suggestion_ = makeLabel(kit::boundedParagraph(error->recoverySuggestion()), systemFont(12), TextStyle::secondary, this);
            suggestion_->setObjectName(QStringLiteral("suggestion"));
            suggestion_->setAlignment(Qt::AlignHCenter);
            suggestion_->setWordWrap(true);
            failure->addWidget(suggestion_);
        }
        result->addLayout(failure);
    }
    message_->setObjectName(QStringLiteral("message"));
    // Like the sentence above, outside any scrolling text.
    for (const InterruptedRunNotice& notice : orchestrator_.interruptedRunNotices()) {
        interruptedRuns_.push_back(makeInterruptedRunLabel(notice, this));
        interruptedRuns_.back()->setAlignment(Qt::AlignHCenter);
        interruptedRuns_.back()->setContentsMargins(32, 0, 32, 0);
        result->addWidget(interruptedRuns_.back());
    }

    auto* bar = new BarBackground(this);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(20, 12, 20, 12);
    buttons->setSpacing(10);
    openLogFile_ = makeButton(QStringLiteral("Open Log File"), ControlSize::regular, ButtonStyle::automatic, bar);
    connect(openLogFile_, &QPushButton::clicked, this, &CompletionView::openLogFile);
    if (success) {
        done_ = makeButton(QStringLiteral("Done"), ControlSize::large, ButtonStyle::borderedProminent, bar);
        connect(done_, &QPushButton::clicked, this, [this] { desktop_.terminate(); });
        // The default action of the window: Return.
        for (const int key : {Qt::Key_Return, Qt::Key_Enter})
            connect(new QShortcut(QKeySequence(key), done_), &QShortcut::activated, done_, &QPushButton::click);
        buttons->addWidget(openLogFile_);
        buttons->addStretch(1);
        buttons->addWidget(done_);
    } else {
        copyLogs_ = makeButton(QStringLiteral("Copy Logs"), ControlSize::regular, ButtonStyle::automatic, bar);
        // Wide enough for "Copied!" as well, so the bar does not jump.
        copyLogs_->setMinimumWidth(copyLogs_->sizeHint().width());
        connect(copyLogs_, &QPushButton::clicked, this, &CompletionView::copyLogs);
        retry_ = makeButton(QStringLiteral("Retry"), ControlSize::large, ButtonStyle::borderedProminent, bar);
        connect(retry_, &QPushButton::clicked, this, [this] { orchestrator_.rescan(); });
        buttons->addWidget(copyLogs_);
        buttons->addWidget(openLogFile_);
        buttons->addStretch(1);
        buttons->addWidget(retry_);
    }

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(header_);
    stack->addStretch(1);
    stack->addLayout(result);
    stack->addStretch(1);
    stack->addWidget(makeDivider(this));
    stack->addWidget(bar);
}

void CompletionView::copyLogs()
{
    QFile file(logFilePath(orchestrator_));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(file.readAll());
    if (utf8.hasError())
        return;
    QClipboard* pasteboard = QApplication::clipboard();
    pasteboard->clear();
    pasteboard->setText(text);
    setLogsCopied(true);
    // Each copy schedules its own reset; a later one finds the flag already cleared.
    desktop_.schedule(copiedNoticeDuration, this, [this] { setLogsCopied(false); });
}

void CompletionView::openLogFile()
{
    const QString path = logFilePath(orchestrator_);
    if (QFile::exists(path))
        desktop_.open(QUrl::fromLocalFile(path));
}

void CompletionView::setLogsCopied(bool copied)
{
    logsCopied_ = copied;
    if (copyLogs_ != nullptr)
        copyLogs_->setText(copied ? QStringLiteral("Copied!") : QStringLiteral("Copy Logs"));
}

} // namespace quarn::updater::views
