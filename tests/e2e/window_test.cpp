#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/process.h"

namespace {

// Started for its window where there is no display: one line that says so and exit status 1, never
// Qt's abort (status 134 and a core file).
TEST(Window, WithoutADisplayTheProgramSaysSoAndFails) {
    const std::vector<std::vector<std::string>> environments = {
        {},                                                     // nothing at all
        {"HOME=/tmp", "DISPLAY=", "WAYLAND_DISPLAY="},          // set, but empty
        {"HOME=/tmp", "LANG=fa_IR.UTF-8", "XDG_RUNTIME_DIR="},  // a desktop's variables, no display among them
    };
    for (const auto& env : environments) {
        const e2e::Outcome o = e2e::run({}, env);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_NE(o.err.find("display"), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
}

}  // namespace
