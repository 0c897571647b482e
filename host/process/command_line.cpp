#include "host/process/command_line.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/process/host_operations.h"
#include "host/process/qt_main_queue.h"
#include "host/channel/velarin_native.h"
#include "wire/event_channel.h"
#include "wire/json.h"
#include "wire/messenger.h"
#include "wire/method_channel.h"

namespace velarin {
namespace {

constexpr int kOk = 0, kUsage = 2, kNotImplemented = 3, kChannelError = 4;

constexpr const char* kHelp = R"(Velarin finds and removes disk clutter and looks after the machine.

Usage:
  velarin                                    start the app
  velarin call [--events] METHOD [ARGS_JSON] call one host method, without a window
  velarin --help                             show this help

call sends METHOD with the arguments ARGS_JSON (normally a JSON object; none
when left out) over the same channel the app uses, and prints the answer as one line of
JSON on standard output. In ARGS_JSON, integers become 64-bit integers and
numbers with a fraction or exponent become doubles. In the answer, map keys are
sorted, doubles always show a decimal point or exponent, and bytes that are not
valid UTF-8 show as \ufffd (for display only).

  --events   also print each progress event as one line of JSON on standard error

Exit status:
  0  the method answered
  2  bad usage or malformed ARGS_JSON
  3  the method is not implemented
  4  the channel reported an error

Examples:
  velarin call homeDir
  velarin call --events scanLargeFiles '{"root":"/home/me","minSize":1048576}'
)";

int usageError(const std::string& message) {
    std::fprintf(stderr, "velarin: %s\nTry 'velarin --help'.\n", message.c_str());
    return kUsage;
}

bool isHelp(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

struct CallOptions {
    bool events = false;
    std::string method;
    wire::Value arguments;
};

int runCall(const CallOptions& options, int argc, char** argv) {
    // A GUI application object without a window: application icons are drawn, text in them included.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QtMainQueue mainQueue;
    wire::InProcessMessenger messenger(mainQueue);
    HostOperations operations;
    VelarinNative native(mainQueue, operations);
    native.registerWith(messenger.host());

    wire::EventChannel events(messenger.ui(), "velarin/events");
    wire::EventSubscription subscription;
    if (options.events) {
        subscription = events.listen([](const wire::Value& event) {
            std::fprintf(stderr, "%s\n", wire::toJson(event).c_str());
            std::fflush(stderr);
        });
    }

    // An answer is printed straight from its bytes, checked as the decoder checks them: a disk tree of
    // tens of thousands of nodes is never built as values, nor as one string, just to be printed.
    auto finish = [&options](wire::MethodResponse response) {
        int status = kOk;
        if (const wire::MethodError* error = std::get_if<wire::MethodError>(&response)) {
            std::fprintf(stderr, "velarin: %s failed with channel error %s%s%s\n", options.method.c_str(),
                         error->code.c_str(), error->message ? ": " : "", error->message.value_or("").c_str());
            status = kChannelError;
        } else if (std::holds_alternative<wire::NotImplemented>(response)) {
            std::fprintf(stderr, "velarin: method '%s' is not implemented\n", options.method.c_str());
            status = kNotImplemented;
        }
        std::fflush(stdout);
        QCoreApplication::exit(status);
    };
    messenger.ui().send("velarin/native", wire::StandardCodec::encodeMethodCall({options.method, options.arguments}),
                        [finish](std::optional<wire::Bytes> reply) {
                            if (!reply) return finish(wire::NotImplemented{});
                            auto print = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); };
                            try {
                                if (wire::writeSuccessReplyJson(*reply, print)) return finish(wire::Value());
                                finish(wire::StandardCodec::decodeResponse(*reply));
                            } catch (const wire::DecodeError& e) {
                                finish(wire::MethodError{"decode-error", e.what(), {}});
                            }
                        });
    return QCoreApplication::exec();
}

}  // namespace

bool wantsCommandLine(int argc, char** argv) {
    if (argc < 2) return false;
    std::string_view first = argv[1];
    return isHelp(first) || (!first.empty() && first[0] != '-');
}

int runCommandLine(int argc, char** argv) {
    std::string_view subcommand = argv[1];
    if (isHelp(subcommand)) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    if (subcommand != "call") return usageError("unknown subcommand '" + std::string(subcommand) + "'");

    CallOptions options;
    int i = 2;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string_view option = argv[i];
        if (option == "--events") options.events = true;
        else if (isHelp(option)) {
            std::fputs(kHelp, stdout);
            return kOk;
        } else return usageError("unknown option '" + std::string(option) + "'");
    }
    if (i == argc) return usageError("call needs a METHOD");
    options.method = argv[i++];
    if (i < argc) {
        try {
            options.arguments = wire::parseJson(argv[i++]);
        } catch (const wire::JsonError& e) {
            return usageError(std::string("ARGS_JSON is not valid JSON: ") + e.what());
        }
    }
    if (i < argc) return usageError("unexpected argument '" + std::string(argv[i]) + "'");

    int qtArgc = 1;
    return runCall(options, qtArgc, argv);
}

}  // namespace velarin
