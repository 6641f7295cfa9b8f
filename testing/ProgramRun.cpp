/*
 * Starts a child with output and error on one pipe, gathers what it writes, and only then collects
 * its exit status.
 */
#include "testing/ProgramRun.h"

#include "platform/ChildProcess.h"

#include <unistd.h>

namespace quarn::testing {

ProgramRun runToItsEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment)
{
    using platform::ChildProcess;
    ChildProcess::Launch launch;
    launch.argv = argv;
    launch.standardOutput = ChildProcess::Output::pipe;
    launch.standardError = ChildProcess::Output::toStandardOutput;
    launch.environment = environment;
    const auto started = ChildProcess::start(launch);
    if (!started)
        return {};
    ProgramRun run;
    // Read before the wait: a child that fills the pipe blocks in its write, and would never end
    // if we waited first.
    ChildProcess::readChunks(started->outputDescriptor, [&](std::string_view chunk) { run.output += chunk; });
    ::close(started->outputDescriptor);
    run.status = ChildProcess::wait(started->pid);
    return run;
}

} // namespace quarn::testing
