#include "designkit/ViewModifiers/ViewDidLoad.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace quarn::kit {
namespace {

// Lives as the view's child, so it goes with the view; it removes itself once
// the action has run.
class ViewDidLoadModifier final : public QObject {
public:
    ViewDidLoadModifier(QWidget* view, std::function<void()> action) : QObject(view), action_(std::move(action))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !viewDidLoad_) {
            viewDidLoad_ = true;
            watched->removeEventFilter(this);
            if (action_)
                action_();
            deleteLater();
        }
        return false;
    }

private:
    bool viewDidLoad_ = false;
    std::function<void()> action_;
};

} // namespace

void onViewDidLoad(QWidget* view, std::function<void()> action)
{
    new ViewDidLoadModifier(view, std::move(action));
}

} // namespace quarn::kit
