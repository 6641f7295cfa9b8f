/*
 * Hands the arguments after the program name to run and returns its status.
 */
#include "companions/tocsmith/TableOfContents.h"

#include <iostream>

int main(int argc, char** argv)
{
    return quarn::tocsmith::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
