/*
 * Carries one command from request to exit status. Session::call passes the request to the host
 * and draws progress meanwhile; finish then prints the reply and works out the status, and confirm
 * puts a question in between where a command needs one. Answers go to standard output, while
 * progress, questions and errors go to standard error, so piped output stays free of them. The
 * functions at the end read answer maps leniently and lay out text.
 */
#include "host/cli/session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>


#include "settings/stored_exclusions.h"
#include "protocol/answer_json.h"
#include "wire/json.h"
#include "wire/standard_codec.h"

namespace velarin::cli {
namespace {

// Qt keeps a reference to argc and uses argv for as long as the application lives, so these are
// static. Only the program's name is passed, which keeps Qt from reading the command's own
// options.
int qtArgc = 1;
char qtName[] = "velarin";
char* qtArgv[] = {qtName, nullptr};

std::size_t terminalWidth() {
    winsize size{};
    // Asks about standard error, where the progress line is drawn. A terminal may report zero
    // columns; that falls back to 80 too.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

// Members are built in the order the class declares them: application_ comes before host_, because
// the host's notifier and event loops need a Qt application, and it outlives host_ on the way out.
Session::Session(const Common& common, bool drawsIcons)
    : common_(common),
      utf8_(localeIsUtf8()),
      style_(outputStyle()),
      progressOn_(::isatty(STDERR_FILENO) == 1),
      application_(qtArgc, qtArgv, drawsIcons) {}

std::optional<wire::Bytes> Session::call(const std::string& method, const wire::Value& arguments) {
    callStarted_ = std::chrono::steady_clock::now();
    // The listener captures this session and is taken off again after the call, so no event is
    // drawn once the progress line has been wiped.
    if (progressOn_) host_.onProgress([this](const wire::Value& event) { drawProgress(event); });
    std::optional<wire::Bytes> reply = host_.call(method, arguments);
    host_.onProgress(nullptr);
    clearProgress();
    return reply;
}

void Session::drawProgress(const wire::Value& event) {
    // A scan over in a moment shows no progress: a line drawn and wiped at once is only flicker.
    if (std::chrono::steady_clock::now() - callStarted_ < std::chrono::milliseconds(300)) return;
    const std::string count = formatCount(number(event, "count"));
    const std::string bytes = size(number(event, "bytes"));
    const std::string where = text(event, "path");
    std::string line = count + " · " + bytes;
    // terminalWidth gives at least 1, so this cannot wrap below zero.
    const std::size_t width = terminalWidth() - 1;  // the last column would wrap on some terminals
    // The 3 is the width of " · ". With 79 columns and a line of 20, the path gets 56. The test
    // leaves it at least one column and keeps the unsigned subtraction from wrapping.
    if (!where.empty() && columns(line) + 3 < width) line += " · " + fitLeft(path(where), width - columns(line) - 3);
    // Returns to the first column and erases to the end, so a shorter line leaves no remains of a
    // longer one. The line is fitted again because count and size alone may exceed a narrow
    // terminal.
    std::fprintf(stderr, "\r\033[K%s", fitLeft(line, width).c_str());
    std::fflush(stderr);
    progressShown_ = true;
}

void Session::clearProgress() {
    // Keeps escape codes out of standard error when nothing was drawn, as when it is not a
    // terminal.
    if (!progressShown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progressShown_ = false;
}

int Session::finish(const std::string& method, const std::optional<wire::Bytes>& reply,
                    const std::function<int(const wire::Value&)>& print) {
    int status = kOk;
    if (common_.json) {
        // The reply is decoded only when no JSON was printed, to report the failure and set the
        // status.
        if (!printJson(reply)) answerOf(method, reply, status);
    } else if (std::optional<wire::Value> answer = answerOf(method, reply, status)) {
        status = print(*answer);
        std::fflush(stdout);
    }
    // An interrupt replaces only a successful status: a channel error stays 4 even after Ctrl+C.
    if (status == kOk && interrupted()) {
        std::fputs("velarin: interrupted; what is shown was found before the scan stopped\n", stderr);
        return kInterrupted;
    }
    return status;
}

bool Session::printJson(const std::optional<wire::Bytes>& reply) const {
    if (!reply) return false;
    try {
        const bool printed = protocol::writeAnswerJson(*reply, [](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), stdout);
        });
        std::fflush(stdout);
        return printed;
    } catch (const wire::DecodeError&) {
        return false;
    }
}

Session::Answer Session::confirm(const std::string& question) {
    if (::isatty(STDIN_FILENO) != 1) return Answer::no;
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    // Standard input is read here byte by byte, never buffered ahead, and only while no Ctrl+C came.
    std::string answer;
    for (;;) {
        // Checked before each wait, since the event loop may already have emptied the pipe; the
        // flag still tells.
        if (host_.interrupted()) return Answer::interrupted;
        // Without a caught Ctrl+C the second descriptor is -1, which poll skips, so the question
        // then waits on standard input alone.
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {host_.interruptFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return Answer::no;
        }
        // Looked at before standard input, so a byte that arrived together with Ctrl+C is left
        // unread.
        if (fds[1].revents != 0 || host_.interrupted()) return Answer::interrupted;
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input and read errors end the answer as a newline does: "y" followed by end of
        // input still means yes.
        if (n <= 0 || c == '\n') break;
        answer += c;
    }
    // Only the first character counts: "yes" and "Y" agree, while " y" and an empty line decline.
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y') ? Answer::yes : Answer::no;
}

std::string text(const wire::Value& map, std::string_view key) {
    const wire::Value* v = map.find(key);
    const std::string* s = v != nullptr ? v->asString() : nullptr;
    return s != nullptr ? *s : std::string();
}

std::int64_t number(const wire::Value& map, std::string_view key) {
    const wire::Value* v = map.find(key);
    if (v == nullptr) return 0;
    if (const std::int64_t* i = v->asInt()) return *i;
    // The cast drops the fraction: 2.9 reads as 2.
    if (const double* d = v->asDouble()) return static_cast<std::int64_t>(*d);
    return 0;
}

bool flag(const wire::Value& map, std::string_view key) {
    const wire::Value* v = map.find(key);
    const bool* b = v != nullptr ? v->asBool() : nullptr;
    return b != nullptr && *b;
}

// Returns a reference into `map`, which therefore has to outlive its use; the empty list is static
// so that it can be referred to as well.
const wire::List& list(const wire::Value& map, std::string_view key) {
    static const wire::List kEmpty;
    const wire::Value* v = map.find(key);
    const wire::List* l = v != nullptr ? v->asList() : nullptr;
    return l != nullptr ? *l : kEmpty;
}

// Only exactly 1 takes the singular; 0 takes `many`.
std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
    return formatCount(n) + " " + std::string(n == 1 ? one : many);
}

// Text already as wide as `width` comes back uncut, so a long entry pushes its row out. The early
// return also keeps width - have from wrapping.
std::string pad(std::string_view text, std::size_t width, bool right) {
    const std::size_t have = columns(text);
    if (have >= width) return std::string(text);
    const std::string fill(width - have, ' ');
    return right ? fill + std::string(text) : std::string(text) + fill;
}

// A scan leaves out what it can tell: settings that cannot be read leave out nothing, and a deletion then
// refuses in the host.
std::vector<std::string> storedExclusions() { return settings::savedExclusions().value_or(std::vector<std::string>{}); }

}  // namespace velarin::cli
