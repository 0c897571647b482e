#include <unistd.h>

#include <string_view>

#include "host/delete/privileged_removal.h"
#include "host/process/command_line.h"
#include "program/startup.h"

int main(int argc, char** argv) {
    // Resolved now, before an update could put another file where this program was started from.
    velarin::deletion::ownExecutable();
    // The privileged mode takes nothing but its request on standard input.
    if (argc == 2 && std::string_view(argv[1]) == velarin::deletion::kPrivilegedRemoval)
        return velarin::deletion::runPrivilegedRemoval(STDIN_FILENO, STDOUT_FILENO);
    if (velarin::wantsCommandLine(argc, argv)) return velarin::runCommandLine(argc, argv);
    return velarin::runGui(argc, argv);
}
