// Logs many lines into the folder given as its first argument and returns at once,
// so the process ends while the file writer still has work queued.
#include "core/Utils/QLogger.h"

#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    quarn::QLogger::redirectForTesting(argv[1]);
    const int lines = std::stoi(argv[2]);
    for (int i = 0; i < lines; ++i)
        quarn::QLogger::log("line " + std::to_string(i), quarn::QLogger::LogLevel::info);
    return 0;
}
