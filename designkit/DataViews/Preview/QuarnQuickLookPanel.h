#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/DataViews/Preview/QuickLookCacheManager.h"

#include <QWidget>

#include <filesystem>
#include <optional>

class QLabel;
class QStackedLayout;

namespace quarn::kit {

class QLPreviewViewContainer;
class QLPreviewViewWrapper;
class SpinningProgressIndicator;

// The panel's model: the file to preview, absent when nothing is selected.
struct QuarnQuickLookPanelModel {
    std::optional<std::filesystem::path> previewURL;

    friend bool operator==(const QuarnQuickLookPanelModel&, const QuarnQuickLookPanelModel&) = default;
};

// A preview pane: copies the model's file into the preview cache and shows the
// copy, with "Loading..." while copying and "No preview available" when there
// is nothing to show, in a rounded outlined frame.
class QuarnQuickLookPanel : public QWidget {
    Q_OBJECT
public:
    QuarnQuickLookPanel(Binding<QuarnQuickLookPanelModel>& viewModel, int maxWidth, int maxHeight,
                        std::filesystem::path outputFolderURL, FileCacheService cacheService,
                        QWidget* parent = nullptr);
    ~QuarnQuickLookPanel() override;

    QuickLookCacheManager& cacheManager() { return cacheManager_; }
    // The inline preview of the cached copy, and the previewer in it.
    QLPreviewViewWrapper* previewPage() const { return preview_; }
    QLPreviewViewContainer* previewView() const;
    // The page on show: the loading state, the preview or the empty state.
    QWidget* currentPage() const;
    QWidget* loadingPage() const { return loading_; }
    QWidget* emptyPage() const { return empty_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showCacheState();

    Binding<QuarnQuickLookPanelModel>& viewModel_;
    const std::filesystem::path outputFolderURL_;
    QuickLookCacheManager cacheManager_;
    // The cache's copy, bound into the inline preview.
    Binding<std::optional<std::filesystem::path>> cachedFileURL_;
    QStackedLayout* pages_;
    QWidget* loading_;
    QLPreviewViewWrapper* preview_;
    QWidget* empty_;
};

} // namespace quarn::kit
