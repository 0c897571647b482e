#pragma once

#include <QVariant>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarin::settings {

// The key the user's exclusions are saved under, in the settings the window keeps.
inline constexpr std::string_view kExclusionsKey = "exclusions";

// The user's exclusions as the settings keep them: one byte string, the patterns separated by NUL (which
// no pattern holds), so that a folder whose name is not UTF-8 is left out by its own bytes, and a list
// of one does not come back from the settings file as something else. A list (written by hand) is read
// too.
std::vector<std::string> exclusionsFromStored(const QVariant& stored);
QVariant storedExclusions(const std::vector<std::string>& patterns);

// The exclusions saved in the window's settings, read as the window reads them: by the command line for
// its scans, and by the host before it deletes or replaces anything, whatever a caller sends. Nothing when
// the settings are there but cannot be read (their rights, or a damaged file): what they keep out is
// then unknown, which is not the same as none.
std::optional<std::vector<std::string>> savedExclusions();

}  // namespace velarin::settings
