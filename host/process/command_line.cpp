#include "host/process/command_line.h"

#include <CLI/CLI.hpp>

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "host/cli/commands.h"
#include "host/cli/docs.h"
#include "host/cli/host_session.h"
#include "host/cli/text.h"
#include "protocol/names.h"
#include "wire/json.h"

namespace velarin {
namespace {

using cli::kOk, cli::kUsage;

constexpr const char* kAbout = "Velarin finds and removes disk clutter and looks after the machine.";

constexpr const char* kFooter = R"(Without arguments, velarin starts the app. Every other use runs without a window.

velarin call [--events] METHOD [ARGS_JSON] calls one host method over the same
channel the app uses, and prints the answer as one line of JSON on standard
output. In ARGS_JSON, integers become 64-bit integers and numbers with a
fraction or exponent become doubles. In the answer, map keys are sorted, doubles
always show a decimal point or exponent, and bytes that are not valid UTF-8 show
as \ufffd (for display only). With --events, each progress event is printed as
one line of JSON on standard error.

The other commands print for people: sizes in powers of 1024 (--si: of 1000),
paths quoted as a shell reads them, colours only on a terminal and never when
NO_COLOR is set, progress on standard error when it is a terminal. With --json
they print the host's answer unchanged instead, one line per host call. Ctrl+C
stops a scan and prints what it found so far; it stops a deletion between items
or inside a folder, leaving what was not removed yet, and says what was and was
not removed; at a [y/N] question it ends the command and deletes nothing.

Exit status:
  0    the command succeeded (for call: the method answered)
  1    a deletion left items behind or was refused; a scan's folder does not
       exist or could not be opened, or folders in it could not be read
  2    bad usage or malformed ARGS_JSON
  3    the method is not implemented
  4    the channel reported an error
  130  interrupted by Ctrl+C

Examples:
  velarin junk
  velarin large ~/Downloads --min 500M --type video
  velarin dupes ~/Pictures --delete keep-oldest
  velarin dupes ~/Pictures --keep-in ~/Pictures/Albums
  velarin usage / --depth 2
  velarin call homeDir
  velarin call --events scanLargeFiles '{"root":"/home/me","minSize":1048576}'
)";

int usageError(const std::string& message, const std::string& command = "velarin") {
    std::fprintf(stderr, "velarin: %s\nTry '%s --help'.\n", message.c_str(), command.c_str());
    return kUsage;
}

// Every command for people takes --json and --si.
void addCommon(CLI::App* command, cli::Common& common) {
    command->add_flag("--json", common.json, "Print the host's answer unchanged, as one line of JSON");
    command->add_flag("--si", common.si, "Sizes in powers of 1000 (kB, MB) instead of 1024 (KiB, MiB)");
}

struct CallOptions {
    bool events = false;
    std::string method;
    std::optional<std::string> argumentsJson;
};

int runCall(const CallOptions& options) {
    wire::Value arguments;
    if (options.argumentsJson) {
        try {
            arguments = wire::parseJson(*options.argumentsJson);
        } catch (const wire::JsonError& e) {
            return usageError(std::string("ARGS_JSON is not valid JSON: ") + e.what());
        }
    }
    static int qtArgc = 1;
    static char name[] = "velarin";
    static char* qtArgv[] = {name, nullptr};
    cli::HeadlessApplication application(qtArgc, qtArgv, options.method == protocol::method::listApps);
    cli::HostSession host;
    if (options.events) {
        host.onProgress([](const wire::Value& event) {
            std::fprintf(stderr, "%s\n", wire::toJson(event).c_str());
            std::fflush(stderr);
        });
    }
    // An answer is printed straight from its bytes: a disk tree of tens of thousands of nodes is never
    // built as values, nor as one string, just to be printed.
    std::optional<wire::Bytes> reply = host.call(options.method, arguments);
    if (cli::printAnswerJson(reply)) return kOk;
    int status = kOk;
    cli::answerOf(options.method, reply, status);
    return status;
}

// The whole command line: its parser, and where each command's options land.
struct CommandLine {
    CLI::App app{kAbout, "velarin"};
    cli::Choices choices;
    CLI::App* call = nullptr;
    CLI::App* docs = nullptr;
    CallOptions callOptions;
    cli::JunkOptions junk;
    cli::LargeOptions large;
    cli::DupesOptions dupes;
    cli::UsageOptions usage;
    cli::Common apps, startup, info;
    std::optional<std::string> largeMin, dupesMin;
    std::string docsKind;

    CommandLine();
    int run();
    int parseError(const CLI::ParseError& e);
};

CommandLine::CommandLine() {
    app.set_version_flag("--version", "velarin " VELARIN_VERSION, "Print the version and exit");
    app.require_subcommand(0, 1);

    call = app.add_subcommand("call", "Call one host method and print its answer as one line of JSON");
    call->add_flag("--events", callOptions.events, "Also print each progress event as one line of JSON on standard error");
    call->add_option("METHOD", callOptions.method, "The host method, such as homeDir or scanLargeFiles")->required();
    call->add_option("ARGS_JSON", callOptions.argumentsJson, "Its arguments, normally a JSON object; none when left out");
    call->allow_extras();  // reported in the words scripts have always seen

    CLI::App* j = app.add_subcommand("junk", "Show the junk by category, with sizes and counts; --clean deletes it");
    addCommon(j, junk.common);
    j->add_flag("--clean", junk.clean, "Delete the junk of the categories named, or of the default ones");
    auto* categories = j->add_option("CATEGORY", junk.categories, "With --clean: the categories to delete")
                           ->check(CLI::IsMember(cli::junkCategories()));
    choices[categories] = cli::junkCategories();
    j->add_flag("--yes,-y", junk.yes, "Delete without asking");
    j->add_flag("--trash", junk.trash, "Delete by way of the Trash");
    j->add_flag("--admin", junk.admin, "Retry what your rights cannot delete with administrator rights");

    static const std::vector<std::string> kTypes = {"video", "image", "archive", "disk", "doc", "other"};
    CLI::App* l = app.add_subcommand("large", "List the largest files under a folder, largest first");
    addCommon(l, large.common);
    l->add_option("PATH", large.path, "The folder to search (default: your home folder)");
    l->add_option("--min", largeMin, "Smallest size to list, such as 500M or 2G (default: 100 MB)");
    choices[l->add_option("--type", large.type, "Only files of this kind (in the listing; --json prints the whole answer)")->check(CLI::IsMember(kTypes))] = kTypes;
    l->add_option("--limit", large.limit, "List at most this many files (in the listing; --json prints the whole answer)")->check(CLI::PositiveNumber);
    l->add_flag("--hidden", large.hidden, "Also search hidden files and folders (names starting with a dot)");

    static const std::vector<std::string> kKeep = {"keep-newest", "keep-oldest"};
    CLI::App* d = app.add_subcommand("dupes", "Find files with identical content, with the space they waste");
    addCommon(d, dupes.common);
    d->add_option("PATH", dupes.path, "The folder to search (default: your home folder)");
    d->add_option("--min", dupesMin, "Smallest size of a file to compare, such as 1M (default: 1 MB)");
    CLI::Option* keep = d->add_option("--delete", dupes.keep,
                                      "Delete every copy but the newest or the oldest of each group, by modification "
                                      "time to the nanosecond; of copies changed at the same moment, the one with the "
                                      "shortest path stays, then the first in alphabetical order")
                            ->check(CLI::IsMember(kKeep));
    choices[keep] = kKeep;
    d->add_option("--keep-in", dupes.keepIn,
                  "Keep every copy inside the folder DIR and delete the copies outside it; a group with no copy in "
                  "DIR, or only copies in it, is left untouched")
        ->type_name("DIR")
        ->excludes(keep);
    d->add_flag("--yes,-y", dupes.yes, "Delete without asking");
    d->add_flag("--trash", dupes.trash, "Delete by way of the Trash");

    CLI::App* u = app.add_subcommand("usage", "Show the folders that take the most space, like the treemap in text");
    addCommon(u, usage.common);
    u->add_option("PATH", usage.path, "The folder to measure (default: your home folder)");
    u->add_option("--depth", usage.depth, "Levels of folders to show below PATH (default: 1)")->check(CLI::Range(0, 64));

    addCommon(app.add_subcommand("apps", "List the installed applications, largest first"), apps);
    addCommon(app.add_subcommand("startup", "List what starts with the system or the session"), startup);
    addCommon(app.add_subcommand("info", "Show the system, its disks and its memory"), info);

    // Writes the manual page and the completions at build time; no use to people, so not listed.
    docs = app.add_subcommand("generate-docs", "Print the manual page or a shell's completions");
    docs->group("");
    docs->add_option("KIND", docsKind, "man, bash, zsh or fish")->required()->check(CLI::IsMember({"man", "bash", "zsh", "fish"}));

    // Last: a subcommand takes the footer its parent has when it is made, and this one is the program's.
    app.footer(kFooter);
}

int CommandLine::parseError(const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {  // --help, --version
        app.exit(e);
        return kOk;
    }
    std::string command = "velarin";
    for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
    if (call->parsed() && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) return usageError("call needs a METHOD");
    return usageError(e.what(), command);
}

int CommandLine::run() {
    if (call->parsed()) {
        const std::vector<std::string> extras = call->remaining();
        if (!extras.empty()) {
            const std::string& first = extras.front();
            return usageError((first.size() > 1 && first[0] == '-' ? "unknown option '" : "unexpected argument '") + first + "'");
        }
        return runCall(callOptions);
    }
    if (docs->parsed()) {
        const std::string text = docsKind == "man" ? cli::manPage(app, VELARIN_VERSION) : cli::completion(docsKind, app, choices);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return kOk;
    }
    auto size = [](const std::optional<std::string>& text, bool si, std::optional<std::int64_t>& out) {
        if (!text) return true;
        out = cli::parseSize(*text, si);
        return out.has_value();
    };
    const std::string name = app.get_subcommands().empty() ? "" : app.get_subcommands().front()->get_name();
    if (name == "junk") {
        if (!junk.clean && !junk.categories.empty()) return usageError("categories are named only with --clean", "velarin junk");
        return cli::runJunk(junk);
    }
    if (name == "large") {
        if (!size(largeMin, large.common.si, large.minSize)) return usageError("--min: not a size: '" + *largeMin + "'", "velarin large");
        return cli::runLarge(large);
    }
    if (name == "dupes") {
        if (!size(dupesMin, dupes.common.si, dupes.minSize)) return usageError("--min: not a size: '" + *dupesMin + "'", "velarin dupes");
        if (dupes.keepIn) {
            // Compared with the scan's paths, which are resolved: the folder is resolved the same way once.
            std::optional<std::string> folder = cli::resolvedFolder(*dupes.keepIn);
            if (!folder) return usageError("--keep-in: not a folder: '" + *dupes.keepIn + "'", "velarin dupes");
            dupes.keepIn = std::move(folder);
        }
        return cli::runDupes(dupes);
    }
    if (name == "usage") return cli::runUsage(usage);
    if (name == "apps") return cli::runApps(apps);
    if (name == "startup") return cli::runStartup(startup);
    if (name == "info") return cli::runInfo(info);
    return usageError("a command is missing");
}

}  // namespace

bool wantsCommandLine(int argc, char**) { return argc >= 2; }

int runCommandLine(int argc, char** argv) {
    CommandLine commandLine;
    const std::string_view first = argv[1];
    if (first == "help") {
        std::fputs(commandLine.app.help().c_str(), stdout);
        return kOk;
    }
    // A word that names no command: said plainly, rather than as an argument nobody expected.
    if (first.empty() || first[0] != '-') {
        const auto known = commandLine.app.get_subcommands([first](const CLI::App* sub) { return sub->get_name() == first; });
        if (known.empty()) return usageError("unknown subcommand '" + std::string(first) + "'");
    }
    try {
        commandLine.app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return commandLine.parseError(e);
    }
    return commandLine.run();
}

}  // namespace velarin
