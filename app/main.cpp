#include "app/Startup.h"
#include "app/util/StreamLogOutput.h"

int main(int argc, char** argv)
{
    // Before anything is written: a closed pipe on the standard output or
    // error (a launcher that went away) must not end the program.
    StreamLogOutput::ignoreBrokenPipe();
    return runApplication(argc, argv);
}
