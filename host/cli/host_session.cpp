/*
 * Runs the host inside the command-line process. A call is encoded, sent over an in-process
 * messenger to the handler registered at construction, and waited for in a local event loop.
 * Ctrl+C travels from the signal handler through a pipe to a socket notifier, which sends the host
 * a cancel message from the event loop. The pipe and the flag are shared by the whole process, so
 * two sessions at once would overwrite each other's.
 */
#include "host/cli/host_session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>

#include "host/channel/velarin_native.h"
#include "host/process/engine_operations.h"
#include "host/process/qt_main_queue.h"
#include "wire/event_channel.h"
#include "wire/json.h"
#include "wire/messenger.h"

namespace velarin::cli {
namespace {

// The signal handler only writes one byte here; the event loop does the rest.
int interruptPipe[2] = {-1, -1};
// Set by the handler and not cleared again, so an interrupt stays known for the rest of the
// process.
volatile sig_atomic_t interruptSeen = 0;

// Limited to what a signal handler may do: set a sig_atomic_t and call write. The pipe does not
// block, so a full one cannot hang the handler.
extern "C" void onInterrupt(int) {
    interruptSeen = 1;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(interruptPipe[1], &byte, 1);
}

}  // namespace

HeadlessApplication::HeadlessApplication(int& argc, char** argv, bool drawsIcons) {
    if (!drawsIcons) {
        application_ = std::make_unique<QCoreApplication>(argc, argv);
        return;
    }
    // Has to come before the QGuiApplication, which picks its platform plugin as it is
    // constructed. A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QGuiApplication>(argc, argv);
}

HeadlessApplication::~HeadlessApplication() = default;

// The order of the members matters: the messenger and native handler are built on the queue, and
// the event channel on the messenger. Destruction runs backwards, so the notifier and subscription
// go before what they depend on.
struct HostSession::Parts {
    QtMainQueue mainQueue;
    wire::InProcessMessenger messenger{mainQueue};
    EngineOperations operations;
    VelarinNative native{mainQueue, operations};
    wire::EventChannel events{messenger.ui(), "velarin/events"};
    wire::EventSubscription subscription;
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previous {};
    bool interrupted = false;
};

// The handler is registered first, so calls work even when the pipe cannot be made. A null
// notifier then records that Ctrl+C is not caught, which the destructor and interruptFd rely on.
HostSession::HostSession() : parts_(std::make_unique<Parts>()) {
    parts_->native.registerWith(parts_->messenger.host());
    if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // then Ctrl+C ends the program at once
    parts_->notifier = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
    QObject::connect(parts_->notifier.get(), &QSocketNotifier::activated, parts_->notifier.get(), [this] {
        char byte;
        // The notifier fires as long as the pipe is readable, so it is emptied here; the
        // non-blocking read fails once nothing is left and ends the loop.
        while (::read(interruptPipe[0], &byte, 1) > 0) {
        }
        if (parts_->interrupted) return;
        // Set before sending, so that cancel is requested once per session.
        parts_->interrupted = true;
        // The same request as the window's Stop: the running scan ends and answers what it has.
        parts_->messenger.ui().send("velarin/native", wire::StandardCodec::encodeMethodCall({"cancel", wire::Value()}),
                                    [](std::optional<wire::Bytes>) {});
    });
    // Installed last, when the pipe and its reader exist. SA_RESTART is not among the flags, so a
    // terminal read that is waiting returns with EINTR instead of going on.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // a second Ctrl+C is not caught: it ends the program
    ::sigaction(SIGINT, &action, &parts_->previous);
}

HostSession::~HostSession() {
    // Undone in order: the old SIGINT action first, so that no signal writes to a closed
    // descriptor, then the notifier before the descriptor it watches.
    if (parts_->notifier) {
        ::sigaction(SIGINT, &parts_->previous, nullptr);
        parts_->notifier.reset();
        ::close(interruptPipe[0]);
        ::close(interruptPipe[1]);
        interruptPipe[0] = interruptPipe[1] = -1;
    }
}

std::optional<wire::Bytes> HostSession::call(const std::string& method, const wire::Value& arguments) {
    QEventLoop loop;
    std::optional<wire::Bytes> answer;
    bool done = false;
    parts_->messenger.ui().send("velarin/native", wire::StandardCodec::encodeMethodCall({method, arguments}),
                                [&](std::optional<wire::Bytes> reply) {
                                    answer = std::move(reply);
                                    done = true;
                                    loop.quit();
                                });
    // The reply may arrive during send. quit() does nothing to a loop not yet running, so entering
    // it then would wait for an answer that already came.
    if (!done) loop.exec();
    return answer;
}

void HostSession::onProgress(std::function<void(const wire::Value&)> listener) {
    // Dropped in a statement of its own: in a single assignment, listen would run while the old
    // subscription still stood.
    parts_->subscription = wire::EventSubscription();
    if (listener) parts_->subscription = parts_->events.listen(std::move(listener));
}

bool HostSession::interrupted() const { return parts_->interrupted || interruptSeen != 0; }

int HostSession::interruptFd() const { return parts_->notifier ? interruptPipe[0] : -1; }

std::optional<wire::Value> answerOf(const std::string& method, const std::optional<wire::Bytes>& reply, int& status) {
    // Starting as NotImplemented lets a missing reply end in status 3, while bytes that cannot be
    // decoded become a channel error and status 4. On success `status` is left as it was.
    wire::MethodResponse response = wire::NotImplemented{};
    if (reply) {
        try {
            response = wire::StandardCodec::decodeResponse(*reply);
        } catch (const wire::DecodeError& e) {
            response = wire::MethodError{"decode-error", e.what(), {}};
        }
    }
    if (wire::Value* value = std::get_if<wire::Value>(&response)) return std::move(*value);
    if (const wire::MethodError* error = std::get_if<wire::MethodError>(&response)) {
        std::fprintf(stderr, "velarin: %s failed with channel error %s%s%s\n", method.c_str(), error->code.c_str(),
                     error->message ? ": " : "", error->message.value_or("").c_str());
        status = 4;
    } else {
        std::fprintf(stderr, "velarin: method '%s' is not implemented\n", method.c_str());
        status = 3;
    }
    return std::nullopt;
}

bool printAnswerJson(const std::optional<wire::Bytes>& reply) {
    if (!reply) return false;
    auto print = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); };
    try {
        // The reply is turned into JSON piece by piece through `print`, without building a
        // wire::Value first.
        const bool printed = wire::writeSuccessReplyJson(*reply, print);
        std::fflush(stdout);
        return printed;
    } catch (const wire::DecodeError&) {
        return false;
    }
}

}  // namespace velarin::cli
