#include "host/channel/command_line.h"
#include "host/channel/startup.h"

int main(int argc, char** argv) {
    if (velarin::wantsCommandLine(argc, argv)) return velarin::runCommandLine(argc, argv);
    return velarin::runGui(argc, argv);
}
