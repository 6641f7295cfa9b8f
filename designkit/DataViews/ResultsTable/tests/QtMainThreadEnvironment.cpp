// The core publishes background results through its main-thread seam; in these
// tests, as in an application, that is the Qt event loop.

#include "core/Qt/QtMainThreadExecutor.h"

#include <gtest/gtest.h>

namespace {

class QtMainThreadEnvironment : public ::testing::Environment {
public:
    void SetUp() override { quarn::QtMainThreadExecutor::install(); }
    void TearDown() override { quarn::mainThread::setExecutor(nullptr); }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtMainThreadEnvironment);

} // namespace
