#include "host/cli/docs.h"

#include <sstream>

namespace velarin::cli {
namespace {

std::vector<CLI::App*> visibleCommands(CLI::App& app) {
    return app.get_subcommands([](CLI::App* sub) { return !sub->get_group().empty(); });
}

bool takesValue(const CLI::Option* o) { return o->get_items_expected_min() > 0; }

// Text as troff shows it literally: backslashes doubled, no line read as a request.
std::string troff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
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
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

std::vector<std::string> names(const CLI::Option* o) {
    std::vector<std::string> out;
    for (const std::string& l : o->get_lnames()) out.push_back("--" + l);
    for (const std::string& s : o->get_snames()) out.push_back("-" + s);
    return out;
}

// A command's own help, as --help prints it (help() of a parsed parser would print its subcommand's).
std::string helpOf(CLI::App& command, const std::string& name) {
    return command.get_formatter()->make_help(&command, name, CLI::AppFormatMode::Normal);
}

std::string bash(CLI::App& app, const Choices& choices) {
    std::ostringstream out;
    std::vector<std::string> commands = {"--help", "--version"};
    for (CLI::App* c : visibleCommands(app)) commands.push_back(c->get_name());
    out << "# bash completion for velarin\n_velarin() {\n"
        << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        << "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        << "    mapfile -t COMPREPLY < <(compgen -W " << singleQuoted(join(commands)) << " -- \"$cur\")\n"
        << "    return\n  fi\n  local options=\"\" values=\"\"\n  case ${COMP_WORDS[1]} in\n";
    for (CLI::App* c : visibleCommands(app)) {
        std::vector<std::string> words;
        std::string positional;
        for (CLI::Option* o : c->get_options()) {
            auto choice = choices.find(o);
            if (!o->nonpositional()) {
                if (choice != choices.end()) positional = join(choice->second);
                continue;
            }
            for (const std::string& n : names(o)) words.push_back(n);
            if (choice != choices.end())
                for (const std::string& n : names(o))
                    out << "    " << c->get_name() << ") [ \"$prev\" = " << n << " ] && values=" << singleQuoted(join(choice->second)) << " ;;&\n";
        }
        out << "    " << c->get_name() << ") options=" << singleQuoted(join(words));
        if (!positional.empty()) out << "; [ -z \"$values\" ] && values=" << singleQuoted(positional);
        out << " ;;\n";
    }
    out << "  esac\n"
        << "  if [ -n \"$values\" ]; then\n    mapfile -t COMPREPLY < <(compgen -W \"$values\" -- \"$cur\")\n"
        << "  elif [[ $cur == -* ]]; then\n    mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
        << "  else\n    compopt -o filenames 2>/dev/null\n    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n  fi\n}\n"
        << "complete -F _velarin velarin\n";
    return out.str();
}

std::string zshDescription(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string zsh(CLI::App& app, const Choices& choices) {
    std::ostringstream out;
    out << "#compdef velarin\n\n_velarin() {\n  local line state\n  local -a commands=(\n";
    for (CLI::App* c : visibleCommands(app))
        out << "    " << singleQuoted(c->get_name() + ":" + zshDescription(c->get_description())) << "\n";
    out << "  )\n  _arguments -C '(- *)--help[Show help]' '(- *)--version[Print the version]' \\\n"
        << "    '1: :->command' '*:: :->arguments'\n"
        << "  case $state in\n    command) _describe command commands ;;\n    arguments)\n      case $line[1] in\n";
    for (CLI::App* c : visibleCommands(app)) {
        out << "        " << c->get_name() << ") _arguments '--help[Show help]'";
        for (CLI::Option* o : c->get_options()) {
            if (o->get_name() == "--help" || o->get_lnames() == std::vector<std::string>{"help"}) continue;
            auto choice = choices.find(o);
            const std::string values = choice != choices.end() ? "(" + join(choice->second) + ")" : "_files";
            if (!o->nonpositional()) {
                out << " \\\n            " << singleQuoted("*:" + o->get_name() + ":" + values);
                continue;
            }
            for (const std::string& n : names(o)) {
                std::string argument = n + "[" + zshDescription(o->get_description()) + "]";
                if (takesValue(o)) argument += ":value:" + (choice != choices.end() ? values : std::string(" "));
                out << " \\\n            " << singleQuoted(argument);
            }
        }
        out << " ;;\n";
    }
    out << "      esac ;;\n  esac\n}\n\n_velarin \"$@\"\n";
    return out.str();
}

std::string fish(CLI::App& app, const Choices& choices) {
    std::ostringstream out;
    out << "# fish completion for velarin\ncomplete -c velarin -f\n"
        << "complete -c velarin -n __fish_use_subcommand -l help -d 'Show help'\n"
        << "complete -c velarin -n __fish_use_subcommand -l version -d 'Print the version'\n";
    for (CLI::App* c : visibleCommands(app)) {
        out << "complete -c velarin -n __fish_use_subcommand -a " << c->get_name() << " -d " << singleQuoted(c->get_description()) << "\n";
        const std::string when = "-n " + singleQuoted("__fish_seen_subcommand_from " + c->get_name());
        for (CLI::Option* o : c->get_options()) {
            auto choice = choices.find(o);
            if (!o->nonpositional()) {
                out << "complete -c velarin " << when << (choice != choices.end() ? " -a " + singleQuoted(join(choice->second)) : " -F") << "\n";
                continue;
            }
            out << "complete -c velarin " << when;
            for (const std::string& l : o->get_lnames()) out << " -l " << l;
            for (const std::string& s : o->get_snames()) out << " -s " << s;
            if (takesValue(o)) out << " -r" << (choice != choices.end() ? " -a " + singleQuoted(join(choice->second)) : " -F");
            out << " -d " << singleQuoted(o->get_description()) << "\n";
        }
    }
    return out.str();
}

}  // namespace

std::string manPage(CLI::App& app, const std::string& version) {
    std::ostringstream out;
    out << ".TH VELARIN 1 \"\" \"velarin " << version << "\" \"User Commands\"\n"
        << ".SH NAME\nvelarin \\- " << troff(app.get_description()) << "\n"
        << ".SH SYNOPSIS\n.B velarin\n.br\n.B velarin\n.I command\n[\\fIoptions\\fR]\n"
        << ".SH DESCRIPTION\n.nf\n" << troff(helpOf(app, "velarin")) << ".fi\n.SH COMMANDS\n";
    for (CLI::App* c : visibleCommands(app))
        out << ".SS velarin " << c->get_name() << "\n.nf\n" << troff(helpOf(*c, "velarin " + c->get_name())) << ".fi\n";
    out << ".SH ENVIRONMENT\n.TP\n.B NO_COLOR\nWhen set to anything, output has no colours.\n";
    return out.str();
}

std::string completion(const std::string& shell, CLI::App& app, const Choices& choices) {
    if (shell == "bash") return bash(app, choices);
    if (shell == "zsh") return zsh(app, choices);
    if (shell == "fish") return fish(app, choices);
    return {};
}

}  // namespace velarin::cli
