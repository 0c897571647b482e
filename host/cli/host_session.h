#pragma once

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "wire/standard_codec.h"
#include "wire/value.h"

namespace velarin::cli {

// The application object of a command-line run: a core one, which needs no display and asks nothing of
// the desktop session; only a run that draws application icons (SVG ones with text in them too) gets a
// GUI one, on the display-less platform.
class HeadlessApplication {
public:
    HeadlessApplication(int& argc, char** argv, bool drawsIcons);
    ~HeadlessApplication();
    HeadlessApplication(const HeadlessApplication&) = delete;
    HeadlessApplication& operator=(const HeadlessApplication&) = delete;

private:
    std::unique_ptr<QCoreApplication> application_;
};

// The host as the command line reaches it: the window's channel handler and operations, over the same
// channel, without a window or display. One per process, made after the application object.
//
// While it lives, Ctrl+C asks the host to cancel the work running at that moment, as the window's Stop
// does, and the scan answers with what it found; a second Ctrl+C ends the program at once.
class HostSession {
public:
    HostSession();
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Sends `method` with `arguments` and runs the event loop until the host answers. The reply as its
    // bytes (for printing the host's answer unchanged); nothing when no handler answered.
    std::optional<wire::Bytes> call(const std::string& method, const wire::Value& arguments);

    // Receives each progress event the host sends from now on; an empty function stops listening.
    void onProgress(std::function<void(const wire::Value&)> listener);

    // True once Ctrl+C was pressed, even before the event loop has seen it.
    bool interrupted() const;

    // Readable once Ctrl+C was pressed (-1 when Ctrl+C is not caught): a question on the terminal waits on
    // it beside standard input.
    int interruptFd() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The value a reply answers. Nothing for any other reply: the failure is then printed to standard error
// and `status` set as `velarin call` sets it (3 not implemented, 4 a channel error).
std::optional<wire::Value> answerOf(const std::string& method, const std::optional<wire::Bytes>& reply, int& status);

// Prints a success reply as one line of JSON, the text `velarin call` prints, straight from its bytes;
// false, nothing printed, for any other reply.
bool printAnswerJson(const std::optional<wire::Bytes>& reply);

}  // namespace velarin::cli
