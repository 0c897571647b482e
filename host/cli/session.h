#pragma once

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>


#include "host/cli/commands.h"
#include "host/cli/host_session.h"
#include "host/cli/text.h"
#include "protocol/records.h"
#include "wire/value.h"

namespace velarin::cli {

// An answer read as T (see protocol::decode); nothing, said on standard error and `status` set as for a
// channel error, when its values are not of the types T declares.
template <typename T>
std::optional<T> readAnswer(const std::string& method, const wire::Value& answer, int& status) {
    try {
        return protocol::decode<T>(answer);
    } catch (const protocol::DecodeError& e) {
        std::fprintf(stderr, "velarin: %s answered what cannot be read: %s\n", method.c_str(), e.what());
        status = 4;
        return std::nullopt;
    }
}

// The answer of a reply read as T; nothing, with `status` set, for a reply that is no answer or that T
// cannot read.
template <typename T>
std::optional<T> answerAs(const std::string& method, const std::optional<wire::Bytes>& reply, int& status) {
    std::optional<wire::Value> answer = answerOf(method, reply, status);
    if (!answer) return std::nullopt;
    return readAnswer<T>(method, *answer, status);
}

// One run of a command for people: the Qt application, the host, the progress line on standard error
// and how sizes, paths and colours are printed.
class Session {
public:
    // `drawsIcons`: the command shows applications, whose icons need a GUI application object.
    explicit Session(const Common& common, bool drawsIcons = false);

    // Calls `method`, showing its progress on standard error when that is a terminal; the reply.
    std::optional<wire::Bytes> call(const std::string& method, const wire::Value& arguments);

    // Ends a command with the reply of its main call: with --json the host's answer as it is, else the
    // answer handed to `print`. The exit status: 130 after Ctrl+C, 3 or 4 for a reply that is no answer.
    int finish(const std::string& method, const std::optional<wire::Bytes>& reply,
               const std::function<int(const wire::Value&)>& print);
    // The same with the answer read as T.
    template <typename T>
    int finishAs(const std::string& method, const std::optional<wire::Bytes>& reply,
                 const std::function<int(const T&)>& print) {
        int status = kOk;
        return finish(method, reply, [&](const wire::Value& answer) {
            std::optional<T> typed = readAnswer<T>(method, answer, status);
            return typed ? print(*typed) : status;
        });
    }

    // Prints a success reply as --json does: the answer as `velarin call` prints it, with the program's
    // version as the first field of the answer's map ("version", so a script can tell which layout it
    // reads). False, nothing printed, for any other reply.
    bool printJson(const std::optional<wire::Bytes>& reply) const;

    // Asks on the terminal; yes only for an answer starting with "y"; no at once without a terminal.
    // Ctrl+C while it waits answers `interrupted` at once, and nothing typed after it is taken.
    enum class Answer { yes, no, interrupted };
    Answer confirm(const std::string& question);

    std::string path(std::string_view p) const { return shellQuote(p, utf8_); }
    std::string size(std::int64_t bytes) const { return formatSize(bytes, common_.si); }
    const Style& style() const { return style_; }
    bool utf8() const { return utf8_; }
    bool json() const { return common_.json; }
    const Common& common() const { return common_; }
    bool interrupted() const { return host_.interrupted(); }

private:
    void drawProgress(const wire::Value& event);
    void clearProgress();

    Common common_;
    bool utf8_;
    Style style_;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point callStarted_;
    bool progressOn_;
    HeadlessApplication application_;
    HostSession host_;
};

// Reading an answer map: a missing key or another type reads as empty, 0 or false.
std::string text(const wire::Value& map, std::string_view key);
std::int64_t number(const wire::Value& map, std::string_view key);
bool flag(const wire::Value& map, std::string_view key);
const wire::List& list(const wire::Value& map, std::string_view key);

// "1 file", "2,048 files".
std::string counted(std::int64_t n, std::string_view one, std::string_view many);

// `text` padded with spaces on the left (`right` true) or right to `width` columns.
std::string pad(std::string_view text, std::size_t width, bool right = false);

}  // namespace velarin::cli
