/*
 * Turns the parser's tree of commands and options into text: a completion script for one of three
 * shells, or a troff manual page. completion picks the generator by shell name; manPage weaves
 * what the parser knows into the prose that readManText has cut into parts. The generators and
 * manPage read the tree through the same small helpers, so a hidden command is left out of all of
 * them, and options are told from positional arguments in one place. Nothing is kept between
 * calls.
 */
#include "host/cli/docs.h"

#include <sstream>

namespace velarin::cli {
namespace {

// CLI11 hides a subcommand whose group is empty. The overload with a filter looks at every
// declared subcommand; without a filter, get_subcommands gives only those met on the parsed
// command line.
std::vector<CLI::App*> visibleCommands(CLI::App& app) {
    return app.get_subcommands([](CLI::App* sub) { return !sub->get_group().empty(); });
}

// A flag expects at least zero items, and so does an option whose value may be left out: both
// count as taking none.
bool takesValue(const CLI::Option* o) { return o->get_items_expected_min() > 0; }

// Text as troff shows it literally: backslashes doubled, no line read as a request.
std::string troff(const std::string& text) {
    std::string out;
    // True from the start, so a dot that opens the text is guarded like one after a newline: ".so"
    // becomes "\&.so", where \& prints nothing but keeps troff from seeing a request.
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        // \e prints the escape character itself, so a backslash in the text starts no escape; \-
        // prints a minus, where a bare dash may come out as a typographic hyphen.
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

// Within single quotes of a shell script.
std::string singleQuoted(const std::string& text) {
    std::string out = "'";
    // The string is closed, a quote written with a backslash, and the string opened again: it's
    // becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string join(const std::vector<std::string>& words, const std::string& between = " ") {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
    return out;
}

// CLI11 stores names without their dashes. Long names come first, and that order shows in the
// manual page and the scripts.
std::vector<std::string> names(const CLI::Option* o) {
    std::vector<std::string> out;
    for (const std::string& l : o->get_lnames()) out.push_back("--" + l);
    for (const std::string& s : o->get_snames()) out.push_back("-" + s);
    return out;
}

// What a word of the command line takes, as the completions offer it.
enum class Takes { nothing, word, choice, folder };

// Listed choices win over the option's type name. A positional argument has no flag form, so it is
// at least a word even when its minimum is zero.
Takes takes(const CLI::Option* o, const Choices& choices) {
    if (choices.contains(o)) return Takes::choice;
    if (!o->nonpositional() || takesValue(o)) return o->get_type_name() == "DIR" ? Takes::folder : Takes::word;
    return Takes::nothing;
}

// Compares the whole list of long names: an option with a second long name beside "help" is not
// taken for the help option.
bool isHelp(const CLI::Option* o) { return o->get_lnames() == std::vector<std::string>{"help"}; }

// CLI11 calls an option nonpositional when it has a short or long name, so one declared with both
// a dashed and a positional name is listed here and not in positionalsOf.
std::vector<const CLI::Option*> optionsOf(CLI::App* command) {
    std::vector<const CLI::Option*> out;
    for (const CLI::Option* o : command->get_options())
        if (o->nonpositional()) out.push_back(o);
    return out;
}

std::vector<const CLI::Option*> positionalsOf(CLI::App* command) {
    std::vector<const CLI::Option*> out;
    for (const CLI::Option* o : command->get_options())
        if (!o->nonpositional()) out.push_back(o);
    return out;
}

// Every name of the options of `command` that take a value.
std::vector<std::string> valueOptions(CLI::App* command) {
    std::vector<std::string> out;
    for (const CLI::Option* o : optionsOf(command))
        if (takesValue(o))
            for (const std::string& n : names(o)) out.push_back(n);
    return out;
}

// Writes one shell function: the first word completes to a command, and for later words a case arm
// per command fills variables that the common tail turns into offers. The lists are joined with
// spaces and split again by compgen -W, so a choice has to be a single word.
std::string bash(CLI::App& app, const Choices& choices) {
    std::ostringstream out;
    std::vector<std::string> commands = {"--help", "-V", "--version"};
    for (CLI::App* c : visibleCommands(app)) commands.push_back(c->get_name());
    // An option's value first, then options when the word starts with a dash, then the positional
    // arguments: choices, folders only, or nothing for free text.
    out << "# bash completion for velarin\n_velarin() {\n"
        << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        << "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        << "    mapfile -t COMPREPLY < <(compgen -W " << singleQuoted(join(commands)) << " -- \"$cur\")\n"
        << "    return\n  fi\n"
        << "  local options=\"\" value=\"\" values=\"\" positional=\"\" words=\"\"\n"
        << "  case ${COMP_WORDS[1]} in\n";
    auto kind = [](Takes t) { return t == Takes::folder ? "folder" : t == Takes::choice ? "choice" : "word"; };
    // For a choice option --sort with -s and the values name and size, the arm holds: case $prev
    // in --sort|-s) value=choice values='name size' ;; esac.
    for (CLI::App* c : visibleCommands(app)) {
        std::vector<std::string> words;
        out << "    " << c->get_name() << ")\n";
        for (const CLI::Option* o : optionsOf(c)) {
            for (const std::string& n : names(o)) words.push_back(n);
            // A flag is offered by name but gets no case on $prev, since the word after it is not
            // its value.
            if (!takesValue(o)) continue;
            const Takes t = takes(o, choices);
            out << "      case $prev in " << join(names(o), "|") << ") value=" << kind(t);
            if (t == Takes::choice) out << " values=" << singleQuoted(join(choices.at(o)));
            out << " ;; esac\n";
        }
        for (const CLI::Option* o : positionalsOf(c)) {
            const Takes t = takes(o, choices);
            out << "      positional=" << kind(t);
            if (t == Takes::choice) out << " words=" << singleQuoted(join(choices.at(o)));
            out << "\n";
            break;  // the first positional argument stands for them all
        }
        out << "      options=" << singleQuoted(join(words)) << " ;;\n";
    }
    // The order of the tests decides: after an option that takes a value, even a word starting
    // with a dash is completed as that value. With value=word the last case offers nothing, so
    // free text is not mistaken for an option or a positional argument.
    out << "  esac\n"
        << "  local offer=$positional\n"
        << "  if [ -n \"$value\" ]; then offer=$value; words=$values\n"
        << "  elif [[ $cur == -* ]]; then offer=options; words=$options\n  fi\n"
        << "  case $offer in\n"
        << "    choice|options) mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\") ;;\n"
        << "    folder) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- \"$cur\") ;;\n"
        << "    *) COMPREPLY=() ;;\n"
        << "  esac\n}\n"
        << "complete -F _velarin velarin\n";
    return out.str();
}

// Brackets and colons delimit the fields of a zsh completion spec, so they are escaped within a
// description: "Sort: by size" becomes "Sort\: by size".
std::string zshDescription(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The last field of an _arguments spec. The single space tells zsh that an argument is expected
// but has no matches to offer.
std::string zshAction(Takes t, const CLI::Option* o, const Choices& choices) {
    if (t == Takes::choice) return "(" + join(choices.at(o)) + ")";
    if (t == Takes::folder) return "_files -/";
    return " ";  // free text: nothing to offer
}

// Completes in two stages. The outer _arguments -C sets $state to command or arguments; the '*::'
// form then narrows the words to those from the command on, so each inner _arguments sees its
// command as word one and $line[1] names it.
std::string zsh(CLI::App& app, const Choices& choices) {
    std::ostringstream out;
    out << "#compdef velarin\n\n_velarin() {\n  local line state\n  local -a commands=(\n";
    for (CLI::App* c : visibleCommands(app))
        out << "    " << singleQuoted(c->get_name() + ":" + zshDescription(c->get_description())) << "\n";
    out << "  )\n  _arguments -C '(- *)--help[Show help]' '(- *)'{-V,--version}'[Print the version]' \\\n"
        << "    '1: :->command' '*:: :->arguments'\n"
        << "  case $state in\n    command) _describe command commands ;;\n    arguments)\n      case $line[1] in\n";
    for (CLI::App* c : visibleCommands(app)) {
        out << "        " << c->get_name() << ") _arguments '--help[Show help]'";
        for (const CLI::Option* o : optionsOf(c)) {
            // Help is already written by hand at the head of each command's specs; a second spec
            // for it would be a duplicate.
            if (isHelp(o)) continue;
            const std::vector<std::string> all = names(o);
            // The list in parentheses names the options no longer offered once this one is given.
            // With --output and -o both specs begin with (--output -o), so using one name
            // withdraws the other.
            const std::string exclusive = all.size() > 1 ? "(" + join(all) + ")" : "";
            for (const std::string& n : all) {
                std::string spec = exclusive + n + "[" + zshDescription(o->get_description()) + "]";
                if (takesValue(o)) spec += ":" + zshDescription(o->get_type_name().empty() ? "value" : o->get_type_name()) + ":" +
                                           zshAction(takes(o, choices), o, choices);
                out << " \\\n            " << singleQuoted(spec);
            }
        }
        // One word each, in order; a list takes the rest. Only the last may be a list.
        for (const CLI::Option* o : positionalsOf(c)) {
            const bool many = o->get_expected_max() > 1;
            // One colon marks a required argument, two an optional one, and "*:" all that remain.
            // A required folder argument named dir gives ':dir:_files -/'. A list takes "*:"
            // whether or not it is required.
            const std::string lead = many ? "*:" : o->get_required() ? ":" : "::";
            out << " \\\n            " << singleQuoted(lead + zshDescription(o->get_name()) + ":" + zshAction(takes(o, choices), o, choices));
        }
        out << " ;;\n";
    }
    out << "      esac ;;\n  esac\n}\n\n_velarin \"$@\"\n";
    return out.str();
}

std::string fish(CLI::App& app, const Choices& choices) {
    std::ostringstream out;
    // No file names unless a folder is asked for; a positional argument is never offered right after an
    // option that takes a value (that word is the option's).
    out << "# fish completion for velarin\ncomplete -c velarin -f\n"
        << "function __velarin_after -d 'True when the word before the cursor is one of the arguments'\n"
        << "    set -l words (commandline -opc)\n    contains -- $words[-1] $argv\nend\n"
        << "complete -c velarin -n __fish_use_subcommand -l help -d 'Show help'\n"
        << "complete -c velarin -n __fish_use_subcommand -s V -l version -d 'Print the version'\n";
    for (CLI::App* c : visibleCommands(app)) {
        out << "complete -c velarin -n __fish_use_subcommand -a " << c->get_name() << " -d " << singleQuoted(c->get_description()) << "\n";
        // Holds once the command's name is among the words typed, so each command's options are
        // offered only after it.
        const std::string seen = "__fish_seen_subcommand_from " + c->get_name();
        for (const CLI::Option* o : optionsOf(c)) {
            out << "complete -c velarin -n " << singleQuoted(seen);
            // fish adds the dashes itself, so the bare names are taken here instead of those from
            // names().
            for (const std::string& l : o->get_lnames()) out << " -l " << l;
            for (const std::string& sn : o->get_snames()) out << " -s " << sn;
            if (takesValue(o)) {
                const Takes t = takes(o, choices);
                out << " -x";  // a value is required, and it is no file name
                if (t == Takes::choice) out << " -a " << singleQuoted(join(choices.at(o)));
                // Single quotes keep the substitution as text in the script: fish runs it at
                // completion time, on the word then being typed.
                if (t == Takes::folder) out << " -a '(__fish_complete_directories (commandline -ct))'";
            }
            out << " -d " << singleQuoted(o->get_description()) << "\n";
        }
        std::string when = seen;
        // For a command scan with the value option --sort, the condition becomes
        // "__fish_seen_subcommand_from scan; and not __velarin_after --sort". Without such options
        // the extra clause is left out.
        if (std::vector<std::string> v = valueOptions(c); !v.empty()) when += "; and not __velarin_after " + join(v);
        for (const CLI::Option* o : positionalsOf(c)) {
            const Takes t = takes(o, choices);
            if (t == Takes::choice) out << "complete -c velarin -n " << singleQuoted(when) << " -a " << singleQuoted(join(choices.at(o))) << "\n";
            if (t == Takes::folder)
                out << "complete -c velarin -n " << singleQuoted(when) << " -a '(__fish_complete_directories (commandline -ct))'\n";
            // Only the first positional argument is offered, as in the bash script. Free text gets
            // no line at all, as there is nothing to suggest.
            break;
        }
    }
    return out.str();
}

}  // namespace

// Walks the text line by line, with `part` pointing at the field that receives the lines. Pointers
// into the map stay valid as more commands are added, because std::map does not move its elements.
ManText readManText(std::string_view troff) {
    ManText text;
    std::string* part = nullptr;
    constexpr std::string_view kMark = ".\\\" @";
    while (!troff.empty()) {
        const std::size_t end = troff.find('\n');
        // Without a final newline `end` is npos: substr then takes all that is left, and the next
        // statement empties the view to end the loop.
        const std::string_view line = troff.substr(0, end);
        troff = end == std::string_view::npos ? std::string_view() : troff.substr(end + 1);
        if (line.starts_with(kMark)) {
            const std::string_view name = line.substr(kMark.size());
            // The name has to match to the end of the line. Lines under an unknown mark, like
            // those before the first mark, are dropped; a mark used twice appends to the same
            // part.
            if (name == "name") part = &text.name;
            else if (name == "description") part = &text.description;
            else if (name == "rest") part = &text.rest;
            else if (name.starts_with("command ")) part = &text.commands[std::string(name.substr(8))];
            else part = nullptr;
            continue;
        }
        // Every kept line gets a newline, even an unterminated last one, so manPage can write a
        // request straight after a part and still have it start a line.
        if (part != nullptr) *part += std::string(line) + "\n";
    }
    // The name is one line, set after "velarin -".
    while (!text.name.empty() && text.name.back() == '\n') text.name.pop_back();
    return text;
}

// Text from the parser goes through troff(), as does text.name. The description, command and rest
// parts go out as they are, so their requests and font changes take effect.
std::string manPage(CLI::App& app, const std::string& version, const ManText& text) {
    std::ostringstream out;
    auto bold = [](const std::string& t) { return "\\fB" + troff(t) + "\\fR"; };
    auto italic = [](const std::string& t) { return "\\fI" + troff(t) + "\\fR"; };
    // An option as its synopsis shows it: every name, and the value it takes.
    auto option = [&](const CLI::Option* o) {
        std::string shown;
        // An option --output with -o and the type FILE shows as \fB\-\-output\fR, \fB\-o\fR
        // \fIFILE\fR.
        for (const std::string& n : names(o)) shown += (shown.empty() ? "" : ", ") + bold(n);
        if (takesValue(o)) shown += " " + italic(o->get_type_name().empty() ? "VALUE" : o->get_type_name());
        return shown;
    };
    auto positional = [&](const CLI::Option* o) {
        std::string word = italic(o->get_name());
        if (o->get_expected_max() > 1) word += "\\ .\\|.\\|.";
        return o->get_required() ? word : "[" + word + "]";
    };
    out << ".TH VELARIN 1 \"" << text.date << "\" \"velarin " << version << "\" \"User Commands\"\n"
        << ".SH NAME\nvelarin \\- " << troff(text.name) << "\n"
        << ".SH SYNOPSIS\n.B velarin\n.br\n.B velarin\n.I command\n[\\fIoptions\\fR] [\\fIarguments\\fR]\n"
        << ".br\n.B velarin\n.RB [ \\-V | \\-\\-version | \\-\\-help ]\n"
        << ".SH DESCRIPTION\n" << text.description << ".SH COMMANDS\n";
    for (CLI::App* c : visibleCommands(app)) {
        out << ".SS \"velarin " << c->get_name();
        bool anyOption = false;
        // Help alone does not earn the heading an [options], since it is not described under the
        // command either.
        for (const CLI::Option* o : optionsOf(c)) anyOption = anyOption || !isHelp(o);
        if (anyOption) out << " [\\fIoptions\\fR]";
        for (const CLI::Option* o : positionalsOf(c)) out << " " << positional(o);
        // Closes the quote opened by .SS, then adds the full stop: descriptions in the parser are
        // to be written without one, here and for the arguments and options below.
        out << "\"\n" << troff(c->get_description()) << ".\n";
        // Looked up by the command's exact name; prose for a command that is hidden or does not
        // exist is silently left out.
        if (auto more = text.commands.find(c->get_name()); more != text.commands.end()) out << ".PP\n" << more->second;
        for (const CLI::Option* o : positionalsOf(c))
            out << ".TP\n" << italic(o->get_name()) << "\n" << troff(o->get_description()) << ".\n";
        for (const CLI::Option* o : optionsOf(c)) {
            if (isHelp(o)) continue;
            out << ".TP\n" << option(o) << "\n" << troff(o->get_description()) << ".\n";
        }
    }
    out << text.rest;
    return out.str();
}

// Shell names match exactly, in lower case. An empty result is the only sign of an unknown shell,
// so the caller has to check for it.
std::string completion(const std::string& shell, CLI::App& app, const Choices& choices) {
    if (shell == "bash") return bash(app, choices);
    if (shell == "zsh") return zsh(app, choices);
    if (shell == "fish") return fish(app, choices);
    return {};
}

}  // namespace velarin::cli
