/*
 * Turns the program's arguments into one command and its exit status. The CommandLine constructor
 * declares the parser and binds every option to a member, so parsing fills the option structs
 * directly. runCommandLine checks the first word, parses, and then calls run(), which relies on
 * that finished parse. run() checks what the parser cannot, such as sizes, exclusions, the
 * --keep-in folder and the --since time, and passes the filled struct to the command's own
 * function. Mistakes found at either stage end in usageError, which prints one message and gives
 * kUsage.
 */
#include "host/process/command_line.h"

#include <CLI/CLI.hpp>

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "host/cli/commands.h"
#include "host/cli/docs.h"
#include "host/cli/manual_text.h"
#include "host/cli/host_session.h"
#include "host/cli/text.h"
#include "host/cli/usage.h"
#include "host/scan/exclusions.h"
#include "protocol/file_types.h"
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
(-j) they print the host's answer instead, one line of JSON per host call, with
the program's version as its first field, "version".

Sizes (--min) are read as du reads them: K, M, G, T (or KiB, MiB, GiB, TiB)
count in powers of 1024, KB, MB, GB, TB in powers of 1000: 100M is 104857600
bytes, 100MB is 100000000. large, dupes and usage take several folders; large
and dupes search them in one scan (a folder inside another is searched once, and
copies across folders are found). Ctrl+C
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
  velarin large ~/Downloads ~/Videos --min 500M --type video -n 10
  velarin dupes ~/Pictures --delete keep-oldest
  velarin dupes ~/Pictures --keep-in ~/Pictures/Albums
  velarin dupes ~/Pictures /media/backup/Pictures --link hard
  velarin usage / -d 2
  velarin call homeDir
  velarin call --events scanLargeFiles '{"root":"/home/me","minSize":1048576}'
)";

// What --type accepts: the kinds the host filters by, each with the extensions it stands for.
std::string fileTypesHelp() {
    // Builds one sentence of the form "kind (ext, ext); kind (ext)". The kinds come from the same
    // table that --type is checked against, so the help and the check agree.
    std::string text = "Only files of this kind, by the extension of their name in any case: ";
    for (std::string_view type : protocol::kFileTypes) {
        if (type != protocol::kFileTypes.front()) text += "; ";
        text += std::string(type) + " (";
        std::string extensions;
        for (std::string_view ext : protocol::extensionsOf(type)) extensions += (extensions.empty() ? "" : ", ") + std::string(ext);
        // A kind with no extensions of its own is described as the one for everything the others
        // do not name.
        text += extensions.empty() ? std::string("any other extension, or none") : extensions;
        text += ")";
    }
    return text;
}

// The prose of the manual page, from its own file; the commands and their options come from the parser.
cli::ManText manText() {
    // The date in the text is replaced by the one set at build time.
    cli::ManText text = cli::readManText(cli::manualTroff());
    text.date = VELARIN_RELEASE_DATE;
    return text;
}

// Gives back kUsage so that a caller can report and leave in one statement. `command` is what the
// hint names: "velarin large" leads to "Try 'velarin large --help'."
int usageError(const std::string& message, const std::string& command = "velarin") {
    std::fprintf(stderr, "velarin: %s\nTry '%s --help'.\n", message.c_str(), command.c_str());
    return kUsage;
}

// Every command for people takes --json and --si.
void addCommon(CLI::App* command, cli::Common& common) {
    // The parser keeps a reference to `common` and writes to it during the parse, so it must
    // outlive the parser's use; here both are members of CommandLine.
    command->add_flag("-j,--json", common.json,
                      "Print the host's answer as one line of JSON, with the program's version as its first field");
    command->add_flag("--si", common.si, "Show sizes in powers of 1000 (kB, MB) instead of 1024 (KiB, MiB); --min reads its units the same either way");
}

// The scans take --exclude, as many times as wanted, on top of the exclusions saved in the app.
void addExclude(CLI::App* command, cli::Common& common) {
    // Each --exclude takes exactly one pattern: in "--exclude '*.iso' ~/Videos" the folder remains
    // a PATH instead of becoming a second pattern. take_all keeps the patterns of every
    // repetition.
    command->add_option("--exclude", common.exclude,
                        "Leave out every file or folder so named (wildcards * ? [...] as in the shell, quoted), or "
                        "the one at an absolute path; repeatable, added to the exclusions saved in the app")
        ->type_name("PATTERN")
        ->take_all()
        ->allow_extra_args(false);
}

// A whole number from `least` to `most`; an error in words otherwise (never the range of a double).
CLI::Validator wholeNumber(std::int64_t least, std::int64_t most) {
    // The range in words: 1 with the largest 64-bit value gives "1 or more", and 0 with 64 gives
    // "from 0 to 64".
    const std::string range = most == std::numeric_limits<std::int64_t>::max()
                                  ? std::to_string(least) + " or more"
                                  : "from " + std::to_string(least) + " to " + std::to_string(most);
    // The parser calls this later, after wholeNumber has returned, so the bounds and the text are
    // captured by value. An empty answer means the value is accepted.
    return CLI::Validator(
        [least, most, range](std::string& text) -> std::string {
            std::int64_t n = 0;
            const char* end = text.data() + text.size();
            // Takes digits with an optional minus and stops at the first other character, so
            // "10x", "1.5" and "+3" do not reach `end` and are not whole numbers.
            const auto [stop, error] = std::from_chars(text.data(), end, n);
            if (text.empty() || stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
                return "'" + text + "' is not a whole number; give one " + range;
            // A number too long for 64 bits still has all its digits read, so it arrives here and
            // is called out of range rather than not a number.
            if (error == std::errc::result_out_of_range || n < least || n > most)
                return "'" + text + "' is out of range; give a whole number " + range;
            return {};
        },
        "", "wholeNumber");
}

struct CallOptions {
    bool events = false;
    std::string method;
    // Empty when the argument was left out; an argument that is given, even an empty one, is
    // parsed as JSON.
    std::optional<std::string> argumentsJson;
};

// The arguments are parsed before the application and the host session are made, so malformed JSON
// is answered without starting either.
int runCall(const CallOptions& options) {
    wire::Value arguments;
    if (options.argumentsJson) {
        try {
            arguments = wire::parseJson(*options.argumentsJson);
        } catch (const wire::JsonError& e) {
            return usageError(std::string("ARGS_JSON is not valid JSON: ") + e.what());
        }
    }
    // Qt's application object refers to argc and argv for as long as it lives instead of copying
    // them, hence the static storage.
    static int qtArgc = 1;
    static char name[] = "velarin";
    static char* qtArgv[] = {name, nullptr};
    // The last argument is true for listApps alone.
    cli::HeadlessApplication application(qtArgc, qtArgv, options.method == protocol::method::listApps);
    cli::HostSession host;
    if (options.events) {
        // Set before the call, since the events arrive while the method runs. Each line is flushed
        // at once so that a reader can follow along.
        host.onProgress([](const wire::Value& event) {
            std::fprintf(stderr, "%s\n", wire::toJson(event).c_str());
            std::fflush(stderr);
        });
    }
    // An answer is printed straight from its bytes: a disk tree of tens of thousands of nodes is never
    // built as values, nor as one string, just to be printed.
    std::optional<wire::Bytes> reply = host.call(options.method, arguments);
    if (cli::printAnswerJson(reply)) return kOk;
    // Reached when no answer could be printed. answerOf is called for the status it stores; the
    // value it gives back is not used.
    int status = kOk;
    cli::answerOf(options.method, reply, status);
    return status;
}

// The whole command line: its parser, and where each command's options land.
struct CommandLine {
    // The options hold references to the members below, so a CommandLine must stay where it was
    // made between the constructor and the end of run().
    CLI::App app{kAbout, "velarin"};
    // The words an option accepts, by option, for the shell completions; an option with a fixed
    // list is entered here as well as checked.
    cli::Choices choices;
    // `call` and `docs` point into `app`, which owns them. They are kept because run() and
    // parseError ask whether they were parsed; the other commands are told apart by name.
    CLI::App* call = nullptr;
    CLI::App* docs = nullptr;
    CallOptions callOptions;
    cli::JunkOptions junk;
    cli::LargeOptions large;
    cli::DupesOptions dupes;
    cli::UsageOptions usage;
    cli::Common apps, startup, info;
    // Sizes and the --since time stay text through the parse. run() converts them, so that a bad
    // one gets a message that names the option and the accepted forms.
    std::optional<std::string> largeMin, dupesMin;
    std::optional<std::string> usageSince;
    std::string docsKind;

    CommandLine();
    int run();
    int parseError(const CLI::ParseError& e);
};

CommandLine::CommandLine() {
    app.set_version_flag("-V,--version", "velarin " VELARIN_VERSION, "Print the version and exit");
    // At most one command, and none is allowed too, so run() has to deal with a line that names
    // none.
    app.require_subcommand(0, 1);

    call = app.add_subcommand("call", "Call one host method and print its answer as one line of JSON");
    call->add_flag("--events", callOptions.events, "Also print each progress event as one line of JSON on standard error");
    call->add_option("METHOD", callOptions.method, "The host method, such as homeDir or scanLargeFiles")->required();
    call->add_option("ARGS_JSON", callOptions.argumentsJson, "Its arguments, normally a JSON object; none when left out");
    call->allow_extras();  // reported in the words scripts have always seen

    CLI::App* j = app.add_subcommand("junk", "Show the junk by category, with sizes and counts; --clean deletes it");
    addCommon(j, junk.common);
    addExclude(j, junk.common);
    j->add_flag("--clean", junk.clean, "Delete the junk of the categories named, or of the default ones");
    // Checked against the same list that the completions offer.
    auto* categories = j->add_option("CATEGORY", junk.categories, "With --clean: the categories to delete")
                           ->check(CLI::IsMember(cli::junkCategories()));
    choices[categories] = cli::junkCategories();
    j->add_flag("--yes,-y", junk.yes, "Delete without asking");
    j->add_flag("--trash", junk.trash, "Delete by way of the Trash");
    j->add_flag("--admin", junk.admin, "Retry what your rights cannot delete with administrator rights");

    static const std::vector<std::string> kTypes(protocol::kFileTypes.begin(), protocol::kFileTypes.end());
    CLI::App* l = app.add_subcommand("large", "List the largest files under a folder, largest first");
    addCommon(l, large.common);
    addExclude(l, large.common);
    l->add_option("PATH", large.paths, "The folders to search, listed as one (default: your home folder)")->type_name("DIR");
    l->add_option("--min", largeMin, "Smallest size to list, such as 500M or 2G (default: 100M); K, M, G, T and KiB, MiB... are powers of 1024, KB, MB... of 1000")
        ->type_name("SIZE");
    // The kinds are listed with their extensions in the description, so the value column says TYPE only.
    choices[l->add_option("--type", large.type, fileTypesHelp())->check(CLI::IsMember(kTypes).description(""))->type_name("TYPE")] = kTypes;
    // Starts at 1, so a limit of 0 is refused rather than read as no limit.
    l->add_option("-n,--limit", large.limit, "List at most this many files (in the listing; --json prints the whole answer)")
        ->check(wholeNumber(1, std::numeric_limits<std::int64_t>::max()))
        ->type_name("N");
    l->add_flag("--hidden", large.hidden, "Also search hidden files and folders (names starting with a dot)");

    static const std::vector<std::string> kKeep = {"keep-newest", "keep-oldest"};
    CLI::App* d = app.add_subcommand("dupes", "Find files with identical content, with the space they waste");
    addCommon(d, dupes.common);
    d->add_option("PATH", dupes.paths, "The folders to compare, in one scan (default: your home folder)")->type_name("DIR");
    addExclude(d, dupes.common);
    d->add_option("--min", dupesMin, "Smallest size of a file to compare, such as 1M (default: 1M); K, M, G, T and KiB, MiB... are powers of 1024, KB, MB... of 1000")
        ->type_name("SIZE");
    // Kept in a variable because --keep-in and --link each exclude it: the three decide in
    // different ways which copy stays.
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
    static const std::vector<std::string> kLinks = {"hard", "reflink"};
    // Excludes --delete but not --keep-in, which can be combined with it to say where the kept
    // copy lies.
    CLI::Option* link = d->add_option("--link", dupes.link,
                                      "Instead of deleting, replace every copy but the one kept (the one in --keep-in "
                                      "DIR, else the oldest) by a hard link to it or a reflink of it; each copy is "
                                      "checked and replaced in one step, and one that cannot be is left as it was")
                            ->check(CLI::IsMember(kLinks))
                            ->excludes(keep)
                            ->type_name("KIND");
    choices[link] = kLinks;
    d->add_flag("--yes,-y", dupes.yes, "Delete (or replace) without asking");
    d->add_flag("--no-cache", dupes.noCache,
                "Read every file again instead of using the digests remembered from earlier searches of files "
                "that have not changed since");
    // Cannot go with --link, which replaces copies instead of deleting them.
    d->add_flag("--trash", dupes.trash, "Delete by way of the Trash")->excludes(link);

    CLI::App* u = app.add_subcommand("usage", "Show the folders that take the most space, like the treemap in text");
    addCommon(u, usage.common);
    addExclude(u, usage.common);
    u->add_option("PATH", usage.paths, "The folders to measure, one after the other (default: your home folder)")->type_name("DIR");
    u->add_option("-d,--depth", usage.depth, "Levels of folders to show below PATH, 0 to 64 (default: 1)")
        ->check(wholeNumber(0, 64))
        ->type_name("N");
    CLI::Option* cached = u->add_flag("--cached", usage.cached,
                                      "Print the last saved analysis of PATH, with its date, without walking it");
    // Excludes --cached: this one walks the folder again to compare, while the other only prints
    // what was saved.
    u->add_option("--since", usageSince,
                  "Analyse PATH now and print the folders whose size changed since the last analysis (last) or "
                  "the one saved on or before a day (YYYY-MM-DD, or YYYY-MM-DD HH:MM), largest change first")
        ->excludes(cached)
        ->type_name("WHEN");

    // These three have no options beyond the common ones, so their struct is a plain Common.
    addCommon(app.add_subcommand("apps", "List the installed applications, largest first"), apps);
    addCommon(app.add_subcommand("startup", "List what starts with the system or the session"), startup);
    addCommon(app.add_subcommand("info", "Show the system, its disks and its memory"), info);

    // Writes the manual page and the completions at build time; no use to people, so not listed.
    docs = app.add_subcommand("generate-docs", "Print the manual page or a shell's completions");
    // An empty group hides the command from the help; it can still be run by name.
    docs->group("");
    docs->add_option("KIND", docsKind, "man, bash, zsh or fish")->required()->check(CLI::IsMember({"man", "bash", "zsh", "fish"}));

    // Last: a subcommand takes the footer its parent has when it is made, and this one is the program's.
    app.footer(kFooter);
}

// The parser also reports --help and --version by throwing, with exit code 0. Then app.exit prints
// the requested text and the command counts as a success.
int CommandLine::parseError(const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {  // --help, --version
        app.exit(e);
        return kOk;
    }
    std::string command = "velarin";
    // Adds the commands parsed so far, so a mistake in the options of large points to "velarin
    // large --help" and not to the general help.
    for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
    // METHOD is the only required argument of call, so a missing one can be named outright in
    // place of the parser's own wording.
    if (call->parsed() && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) return usageError("call needs a METHOD");
    return usageError(e.what(), command);
}

// Needs a finished parse. call and generate-docs are dealt with first, as they use neither sizes
// nor exclusions.
int CommandLine::run() {
    if (call->parsed()) {
        // What call could not place, let through by allow_extras; only the first is reported. A
        // lone "-" is called an argument, not an option.
        const std::vector<std::string> extras = call->remaining();
        if (!extras.empty()) {
            const std::string& first = extras.front();
            return usageError((first.size() > 1 && first[0] == '-' ? "unknown option '" : "unexpected argument '") + first + "'");
        }
        return runCall(callOptions);
    }
    if (docs->parsed()) {
        // "man" is built from the parser and the manual's prose, the three shells from the parser
        // and the accepted words.
        const std::string text = docsKind == "man" ? cli::manPage(app, VELARIN_VERSION, manText()) : cli::completion(docsKind, app, choices);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return kOk;
    }
    // A size that cannot be read, said in words: what is wrong, and what would be read.
    auto badSize = [](const std::optional<std::string>& text, std::optional<std::int64_t>& out) -> std::optional<std::string> {
        // The returned text is the error, and nothing means all is well. Without --min `out` is
        // left alone, so the command's default applies.
        if (!text) return std::nullopt;
        std::string error;
        out = cli::parseSize(*text, &error);
        if (out) return std::nullopt;
        if (error == "too large") return "--min: '" + *text + "' is too large; the most is 8E (8 EiB)";
        return "--min: '" + *text + "' is not a size; give a number and a unit such as 500M or 2G (" + cli::kSizeUnits + ")";
    };
    const std::string name = app.get_subcommands().empty() ? "" : app.get_subcommands().front()->get_name();
    // The saved exclusions first, then those given; checked here so a bad one is a usage error, not a
    // scan that quietly enters what the user meant to leave out.
    cli::Common* scanning = name == "junk" ? &junk.common : name == "large" ? &large.common
                            : name == "dupes" ? &dupes.common : name == "usage" ? &usage.common : nullptr;
    // Null for apps, startup and info, which scan no folders and take no --exclude.
    if (cli::Common* common = scanning) {
        std::vector<std::string> all = cli::storedExclusions();
        // A pattern that is already in the list is not added twice: saved "*.iso" with given
        // "*.iso" and "build" makes "*.iso", "build".
        for (std::string& p : common->exclude)
            if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(std::move(p));
        // Parsed only to find a fault; what the command gets is the list of texts, saved and given
        // together.
        auto parsed = scan::Exclusions::parse(all);
        if (const std::string* fault = std::get_if<std::string>(&parsed)) return usageError("--exclude: " + *fault, "velarin " + name);
        common->exclude = std::move(all);
    }
    if (name == "junk") {
        // Without --clean nothing would be deleted, so naming a category is refused rather than
        // silently ignored.
        if (!junk.clean && !junk.categories.empty()) return usageError("categories are named only with --clean", "velarin junk");
        return cli::runJunk(junk);
    }
    if (name == "large") {
        if (auto error = badSize(largeMin, large.minSize)) return usageError(*error, "velarin large");
        return cli::runLarge(large);
    }
    if (name == "dupes") {
        if (auto error = badSize(dupesMin, dupes.minSize)) return usageError(*error, "velarin dupes");
        if (dupes.keepIn) {
            // Compared with the scan's paths, which are resolved: the folder is resolved the same way once.
            std::optional<std::string> folder = cli::resolvedFolder(*dupes.keepIn);
            if (!folder) return usageError("--keep-in: not a folder: '" + *dupes.keepIn + "'", "velarin dupes");
            dupes.keepIn = std::move(folder);
        }
        return cli::runDupes(dupes);
    }
    if (name == "usage") {
        if (usageSince) {
            // Empty when the text is none of the three accepted forms, which is reported before
            // any folder is measured.
            usage.since = cli::sinceSeconds(*usageSince);
            if (!usage.since)
                return usageError("--since: '" + *usageSince + "' is not last, a day (YYYY-MM-DD) or a day and a time (YYYY-MM-DD HH:MM)",
                                  "velarin usage");
        }
        return cli::runUsage(usage);
    }
    if (name == "apps") return cli::runApps(apps);
    if (name == "startup") return cli::runStartup(startup);
    if (name == "info") return cli::runInfo(info);
    // Reached when the parse succeeded but named no command.
    return usageError("a command is missing");
}

}  // namespace

// One argument after the program's name is enough; without any, the answer is false.
bool wantsCommandLine(int argc, char**) { return argc >= 2; }

// Call it only when wantsCommandLine is true, since argv[1] is read without a check.
int runCommandLine(int argc, char** argv) {
    CommandLine commandLine;
    const std::string_view first = argv[1];
    // "help" is not a declared command, so it is answered before the lookup below would call it
    // unknown.
    if (first == "help") {
        std::fputs(commandLine.app.help().c_str(), stdout);
        return kOk;
    }
    // A word that names no command: said plainly, rather than as an argument nobody expected.
    if (first.empty() || first[0] != '-') {
        // Given a filter, get_subcommands searches all declared commands; without one it lists
        // only those parsed, which at this point would be none. The hidden generate-docs is found
        // as well.
        const auto known = commandLine.app.get_subcommands([first](const CLI::App* sub) { return sub->get_name() == first; });
        if (known.empty()) return usageError("unknown subcommand '" + std::string(first) + "'");
    }
    try {
        // Fills the members of commandLine; every fault in the line is thrown as a ParseError, so
        // run() is reached only after a complete parse.
        commandLine.app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return commandLine.parseError(e);
    }
    return commandLine.run();
}

}  // namespace velarin
