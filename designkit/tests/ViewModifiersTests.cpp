/*
 * Checks three helpers on real Qt objects: an action tied to a view's first show, a style object
 * that signals around a change of its compact flag, and a clipboard writer reached through Utils.
 * The callbacks record into local counters or a vector, so the checks compare how often and in
 * what order they ran.
 */
#include "designkit/SystemClipboard.h"
#include "designkit/ViewModifiers/SideMenuStyleUtil.h"
#include "designkit/ViewModifiers/ViewDidLoad.h"

#include "core/Utils/Utils.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quarn::kit {
namespace {

TEST(ViewDidLoad, RunsTheActionOnTheFirstShowOnly)
{
    QWidget view;
    int runs = 0;
    onViewDidLoad(&view, [&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    view.show();
    view.hide();
    view.show();
    EXPECT_EQ(runs, 1);

    QWidget fresh; // a new view starts unloaded
    onViewDidLoad(&fresh, [&runs] { ++runs; });
    fresh.show();
    // The counter is shared with the first view: 2 means one run from each.
    EXPECT_EQ(runs, 2);

    // An empty action changes nothing of the show: the view appears, and an
    // action given to the same view still runs, once (the empty one, given
    // last, sees the show event first and must pass it on).
    QWidget withoutAction;
    int otherRuns = 0;
    onViewDidLoad(&withoutAction, [&otherRuns] { ++otherRuns; });
    onViewDidLoad(&withoutAction, {});
    withoutAction.show();
    EXPECT_TRUE(withoutAction.isVisible());
    EXPECT_EQ(otherRuns, 1);
    EXPECT_EQ(runs, 2) << "no earlier view's action ran again";
}

TEST(SideMenuStyleUtil, NotifiesOncePerChangeBeforeAndAfterIt)
{
    SideMenuStyleUtil style(true);
    EXPECT_TRUE(style.isCompact());

    std::vector<std::string> events;
    // The handler reads isCompact() itself, so the recorded text proves that the signal comes
    // while the old value is still in place.
    QObject::connect(&style, &SideMenuStyleUtil::isCompactWillChange, [&](bool newValue) {
        events.push_back(std::string("will ") + (newValue ? "true" : "false") + " from " +
                         (style.isCompact() ? "true" : "false"));
    });
    QObject::connect(&style, &SideMenuStyleUtil::isCompactChanged,
                     [&](bool value) { events.push_back(std::string("did ") + (value ? "true" : "false")); });
    style.setIsCompact(false);
    EXPECT_FALSE(style.isCompact());
    EXPECT_EQ(events, (std::vector<std::string>{"will false from true", "did false"}));
    EXPECT_FALSE(SideMenuStyleUtil().isCompact());
}

TEST(SystemClipboard, CopiesFromAnyThreadOntoTheApplicationsClipboard)
{
    installSystemClipboard();
    Utils::copyToClipboard("Case 2026-117 ✓");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Case 2026-117 ✓"));

    std::thread([] { Utils::copyToClipboard("from a worker"); }).join();
    // Work that the worker thread may have queued for this thread has to run before the clipboard
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "from a worker");
    // The writer outlives the test body, so it is replaced by an empty one.
    Utils::setClipboardWriter({});
}

} // namespace
} // namespace quarn::kit
