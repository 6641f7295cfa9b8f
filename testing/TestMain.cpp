#include "platform/ThreadsAtExit.h"
#include "testing/AnotherAccount.h"
#include "testing/TestRunFolder.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A test may leave a thread of Qt's ending as the program ends (a QThread
    // whose wait has returned, the global pool's), and the leak checker must
    // not run before it has.
    quarn::platform::awaitOtherThreadsAtExit();
    ::testing::InitGoogleTest(&argc, argv);
    // Whatever the tests, and the programs they start, leave in the temporary
    // folder goes with the run.
    const quarn::testing::TestRunFolder run;
    quarn::testing::letAnotherAccountReadTheLeakSuppressions();
    return RUN_ALL_TESTS();
}
