#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>

#include "host/delete/privileged_removal.h"

// The deletion's privileged step is this same program in its privileged mode, so the test program has
// that mode too: the tests reach it the way the program reaches itself.
int main(int argc, char** argv) {
    velarin::deletion::ownExecutable();
    if (argc == 2 && std::string_view(argv[1]) == velarin::deletion::kPrivilegedRemoval)
        return velarin::deletion::runPrivilegedRemoval(STDIN_FILENO, STDOUT_FILENO);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
