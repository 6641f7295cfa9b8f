#pragma once

#include "core/Services/FileCacheService.h"
#include "designkit/Controls/Binding.h"
#include "designkit/DataViews/Preview/NewestCacheRun.h"

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

class QLabel;

namespace quarn::kit {

class QLPreviewViewContainer;
class QuarnPreviewWindowController;
class SpinningProgressIndicator;

// Previews the file a view names in a window of its own, from a copy in the
// preview cache. Whenever the bound file changes, and whenever the view
// appears, the file is copied into the cache under a "Preparing Preview..."
// overlay; the preview window then shows the copy for as long as `cachedURL`
// holds it, and closing the window clears `cachedURL`. Of overlapping copies
// only the newest request counts: an earlier copy that ends later, or one
// whose file was deselected, opens nothing. The overlay is this widget, laid
// over the view outside its layout.
class QuickLookCacheModifier : public QWidget {
    Q_OBJECT
public:
    using FileURL = Binding<std::optional<std::filesystem::path>>;

    // The caller's `fileURL` outlives the modifier, which lives as `view`'s child.
    QuickLookCacheModifier(QWidget* view, FileURL& fileURL, std::filesystem::path outputFolderURL,
                           FileCacheService cacheService);
    ~QuickLookCacheModifier() override;

    // The copy on show in the preview window; absent while no window is open.
    FileURL& cachedURL() { return cachedURL_; }
    // Whether the newest request's copy is still running; the overlay shows meanwhile.
    const Binding<bool>& isCaching() const { return isCaching_; }

    // The preview window, made the first time a copy is shown; null before.
    QuarnPreviewWindowController* previewWindow() const { return window_.get(); }
    QLPreviewViewContainer* previewer() const { return previewer_; }
    QLabel* caption() const { return caption_; }
    SpinningProgressIndicator* spinner() const { return spinner_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startCaching(const std::optional<std::filesystem::path>& url);
    void showOverlay();
    void showCachedURL();

    QWidget* view_;
    FileURL& fileURL_;
    const std::filesystem::path outputFolderURL_;
    FileURL cachedURL_;
    Binding<bool> isCaching_;
    SpinningProgressIndicator* spinner_;
    QLabel* caption_;
    std::unique_ptr<QuarnPreviewWindowController> window_;
    QLPreviewViewContainer* previewer_ = nullptr;
    NewestCacheRun runs_; // last: no copy's result arrives once the rest is gone
};

// Applies the modifier to `view`: the bound file is copied through
// `cacheService` into the cache under `outputFolderURL` and shown in the
// preview window. Returns the modifier, owned by `view`.
QuickLookCacheModifier* cachedQuickLookPreview(QWidget* view, QuickLookCacheModifier::FileURL& fileURL,
                                               std::filesystem::path outputFolderURL, FileCacheService cacheService);

} // namespace quarn::kit
