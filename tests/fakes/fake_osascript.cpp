// Stands in for the system's script runner, installed as $VELARIN_SYSROOT/usr/bin/osascript by tests.
//   osascript -e SCRIPT
// Every script is appended to $FAKE_OSASCRIPT_LOG (followed by a line "--"). With $FAKE_OSASCRIPT_REFUSE
// set it fails as a dismissed password prompt does. `do shell script "BODY" with administrator
// privileges` runs BODY with /bin/sh, first taking back root rights when $FAKE_OSASCRIPT_ELEVATE is set
// and the real user is root (the tests drop only the effective user); while "the prompt is up" it first
// runs $FAKE_OSASCRIPT_BEFORE with /bin/sh, as someone else could act meanwhile. Any other script prints
// $FAKE_OSASCRIPT_OUTPUT.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string unescaped(const std::string& literal) {
    std::string out;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size() && (literal[i + 1] == '\\' || literal[i + 1] == '"')) ++i;
        out += literal[i];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "-e") != 0) {
        std::fputs("usage: osascript -e SCRIPT\n", stderr);
        return 2;
    }
    const std::string script = argv[2];
    if (const char* log = std::getenv("FAKE_OSASCRIPT_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n--\n", script.c_str());
            std::fclose(f);
        }
    }
    if (std::getenv("FAKE_OSASCRIPT_REFUSE") != nullptr) {
        std::fputs("0:143: execution error: User canceled. (-128)\n", stderr);
        return 1;
    }
    const std::string head = "do shell script \"";
    const std::string tail = "\" with administrator privileges";
    if (script.size() >= head.size() + tail.size() && script.starts_with(head) && script.ends_with(tail)) {
        std::string body = unescaped(script.substr(head.size(), script.size() - head.size() - tail.size()));
        if (const char* before = std::getenv("FAKE_OSASCRIPT_BEFORE")) {
            if (std::system(before) != 0) return 127;
        }
        if (std::getenv("FAKE_OSASCRIPT_ELEVATE") != nullptr && ::getuid() == 0) {
            if (::setgid(0) != 0 || ::setuid(0) != 0) return 3;
        }
        std::fflush(nullptr);
        ::execl("/bin/sh", "sh", "-c", body.c_str(), static_cast<char*>(nullptr));
        return 127;
    }
    if (const char* out = std::getenv("FAKE_OSASCRIPT_OUTPUT")) std::fputs(out, stdout);
    return 0;
}
