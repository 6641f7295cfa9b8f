#pragma once

#include "designkit/DataViews/Preview/PreviewContent.h"
#include "designkit/DataViews/Preview/QLPreviewViewWrapper.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace quarn::kit {

// The inline previewer: shows one local file, decoded on a worker thread. Of
// overlapping requests only the newest can reach the screen; a request whose
// file is missing leaves the previous preview in place. A picture is decoded
// again for the new size when the container is resized.
class QLPreviewViewContainer : public QWidget {
    Q_OBJECT
public:
    using Loader = PreviewLoader;

    explicit QLPreviewViewContainer(QWidget* parent = nullptr, Loader loader = &PreviewContent::load);

    // Asks for `url`; the same URL as the last request does nothing.
    void updatePreview(const std::optional<std::filesystem::path>& url);

    // What is on show; nothing before the first preview.
    const std::optional<PreviewContent>& shownContent() const { return shown_; }
    const std::optional<std::filesystem::path>& shownURL() const { return shownURL_; }
    // The item of the last request that reached the screen.
    const std::optional<QLPreviewViewWrapper::PreviewItem>& previewItem() const { return previewItem_; }

signals:
    // After a decoded preview has replaced what was on show.
    void previewShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Decodes `url` for the container's size on a worker; the result is shown
    // only if no later decoding was started meanwhile and `url` is still asked for.
    void decode(const std::filesystem::path& url, bool isNewRequest);
    void refit();
    void present(const std::filesystem::path& url, PreviewContent content, bool isNewRequest);

    Loader loader_;
    std::optional<std::filesystem::path> currentURL_;
    std::optional<std::filesystem::path> shownURL_;
    std::optional<PreviewContent> shown_;
    std::optional<QLPreviewViewWrapper::PreviewItem> previewItem_;
    std::uint64_t decodeGeneration_ = 0;
    bool newRequestPending_ = false;
    QTimer refitTimer_; // a resize by dragging comes in many steps: decode once they pause
    QStackedLayout* pages_;
    QLabel* picture_;
    QPlainTextEdit* text_;
    QLabel* card_;
};

} // namespace quarn::kit
