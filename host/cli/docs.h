#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace velarin::cli {

// The values an option takes, by option, for the completions to offer.
using Choices = std::map<const CLI::Option*, std::vector<std::string>>;

// The parts of the manual page that are prose, in troff: the parser gives the rest.
struct ManText {
    std::string date;         // of the release, as the page's footer shows it
    std::string name;         // the line after "velarin -"
    std::string description;  // the DESCRIPTION section's body
    std::map<std::string, std::string> commands;  // more about a command, after its one-line description
    std::string rest;         // the sections after COMMANDS: EXIT STATUS, JSON OUTPUT, EXAMPLES...
};

// The prose of `troff`, in parts each starting at a line ".\" @PART": "name", "description", "command NAME"
// and "rest"; the date is left to the caller.
ManText readManText(std::string_view troff);

// A manual page (troff, section 1): every visible command with its arguments and options, as the parser
// knows them, among the sections of `text`.
std::string manPage(CLI::App& app, const std::string& version, const ManText& text);

// Completion scripts for bash, zsh and fish, from the parser's subcommands and options. Empty for a
// shell not among those.
std::string completion(const std::string& shell, CLI::App& app, const Choices& choices);

}  // namespace velarin::cli
