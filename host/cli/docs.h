#pragma once

#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace velarin::cli {

// The values an option takes, by option, for the completions to offer.
using Choices = std::map<const CLI::Option*, std::vector<std::string>>;

// A manual page (troff, section 1) made of the parser's own help texts: the program's and every visible
// subcommand's.
std::string manPage(CLI::App& app, const std::string& version);

// Completion scripts for bash, zsh and fish, from the parser's subcommands and options. Empty for a
// shell not among those.
std::string completion(const std::string& shell, CLI::App& app, const Choices& choices);

}  // namespace velarin::cli
