// Makes and drops private copies of the database given as its argument (with
// whatever logs lie beside it), as ileapp does for each database of a backup,
// until a signal ends it. Prints "copying" once the first copy is made.
#include "core/Utils/EvidenceDatabaseCopy.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    quarn::EvidenceDatabaseCopy::removeCopiesOnTermination();
    for (bool announced = false;; announced = true) {
        const quarn::EvidenceDatabaseCopy copy(argv[1]);
        if (!announced)
            std::cout << "copying" << std::endl;
    }
}
