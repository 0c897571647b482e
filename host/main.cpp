/*
 * Picks command-line or GUI mode from the arguments and returns its result.
 */
#include "host/process/command_line.h"
#include "host/process/startup.h"

int main(int argc, char** argv) {
    if (velarin::wantsCommandLine(argc, argv)) return velarin::runCommandLine(argc, argv);
    return velarin::runGui(argc, argv);
}
