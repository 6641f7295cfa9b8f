/*
 * Copies the command line into owned strings, then builds a null-terminated pointer array over
 * them once they are all in place.
 */
#include "image-restore/App/CmdLineArgs.h"

namespace halvex {

CmdLineArgs& CmdLineArgs::getInstance()
{
    static CmdLineArgs instance;
    return instance;
}

void CmdLineArgs::init(int argc, const char* const argv[])
{
    arguments_.assign(argv, argv + argc);
    pointers_.clear();
    for (const std::string& argument : arguments_)
        pointers_.push_back(argument.c_str());
    pointers_.push_back(nullptr);
}

} // namespace halvex
