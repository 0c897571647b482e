#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "host/core/runners.h"
#include "host/delete/deleter.h"
#include "host/platform/locations.h"
#include "host/platform/privileged_shell.h"
#include "host/scan/sizes.h"
#include "host/system/linux_app_sources.h"
#include "host/system/linux_applications.h"
#include "host/system/linux_packages.h"

namespace velarin::system {
namespace {

using linux::Kind;

struct Removal {
    bool ok = false;
    std::int64_t freed = 0;
    std::string error;
    std::vector<std::string> inTrash;
    std::int64_t inTrashBytes = 0;
};

bool gone(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string quoted(const std::string& path) { return "“" + path + "”"; }

// The failure text of a program: what it said on standard error, else on standard output, else why it
// could not run.
std::string failureOf(const std::string& program, const ProcessOutput& p) {
    if (p.status < 0) return p.error;
    std::string text = trimmed(p.err);
    if (text.empty()) text = trimmed(p.out);
    return text.empty() ? program + " failed with status " + std::to_string(p.status) + "." : text;
}

Removal removeFile(const std::string& path, bool toTrash, OperationContext& context, const deletion::Veto& veto) {
    protocol::DeleteAnswer r = deletion::deleteItems({path}, toTrash, false, context, {}, veto);
    Removal out;
    out.ok = r.failed.empty() && gone(path);
    out.freed = r.freed;
    out.error = std::move(r.error);
    out.inTrash = std::move(r.inTrash);
    out.inTrashBytes = r.inTrashBytes;
    if (!out.ok && out.error.empty()) out.error = quoted(path) + " could not be deleted.";
    return out;
}

// A packaging system's own removal of what it installed. What it installed for every user is removed
// with administrator rights, through the privileged shell; the user's own with the user's.
Removal removeWith(const std::string& program, const std::vector<std::string>& arguments, bool systemWide,
                   const std::string& path, std::int64_t size, OperationContext& context) {
    auto cancelled = [&context] { return context.isCancelled(); };
    Removal out;
    bool ran = false;
    if (systemWide) {
        std::string command = platform::shellQuote(program);
        for (const std::string& a : arguments) command += " " + platform::shellQuote(a);
        ScriptResult r = platform::runPrivileged(command, cancelled);
        ran = r.ok;
        if (!ran) out.error = r.output.value_or("");
    } else {
        ProcessOutput p = runProcess(program, arguments, RunLimits::prompt(cancelled));
        ran = p.status == 0;
        if (!ran) out.error = failureOf(program, p);
    }
    out.ok = ran && gone(path);
    if (out.ok) out.freed = size;
    else if (ran) out.error = quoted(path) + " is still there after " + program + " removed it.";
    if (!out.ok && out.error.empty()) out.error = quoted(path) + " could not be uninstalled.";
    return out;
}

// What the package database says of one package now: its record, none when it has no record (a package
// removed without configuration files left), or why it could not be asked.
struct PackageState {
    std::optional<DebPackage> record;
    std::string unknown;  // empty when the database answered

    // Gone, or only its configuration files left: what a removal leaves.
    bool removed() const {
        return unknown.empty() && (!record || record->status == "not-installed" || record->status == "config-files");
    }
};

PackageState packageState(const std::string& package) {
    const std::string dpkgQuery = platform::systemPath("/usr/bin/dpkg-query");
    ProcessOutput p = runProcess(dpkgQuery, dpkgStatusQuery({package}), RunLimits::query());
    PackageState state;
    // Status 1 is dpkg-query's "no such package" (any other failure is 2 or a signal).
    if (p.status == 1 && trimmed(p.out).empty()) return state;
    std::map<std::string, DebPackage> found;
    if (p.status == 0) found = parseDpkgStatus(p.out);
    if (auto it = found.find(package.substr(0, package.find(':'))); it != found.end()) state.record = it->second;
    else state.unknown = p.status == 0 ? "dpkg-query did not describe it." : failureOf(dpkgQuery, p);
    return state;
}

// The names on the plan's lines that start with `action` ("Remv", "Inst"), without their architecture.
std::vector<std::string> plannedNames(const std::string& plan, std::string_view action) {
    std::vector<std::string> out;
    for (std::size_t start = 0; start < plan.size();) {
        std::size_t end = plan.find('\n', start);
        std::string_view line = std::string_view(plan).substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? plan.size() : end + 1;
        if (!line.starts_with(action) || line.size() <= action.size() || line[action.size()] != ' ') continue;
        line.remove_prefix(action.size() + 1);
        line = line.substr(0, line.find(' '));
        out.emplace_back(line.substr(0, line.find(':')));
    }
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

Removal removeNamedPackage(const std::string& package, OperationContext& context);

// Removes the Debian package that owns the desktop entry at `path`, with administrator rights, and only
// when nothing else would go with it.
Removal removePackage(const std::string& path, OperationContext& context) {
    Removal out;
    const std::string dpkgQuery = platform::systemPath("/usr/bin/dpkg-query");
    const std::map<std::string, std::string> owners =
        parseDpkgSearch(run(dpkgQuery, {"--search", "--", linux::outsideSystemRoot(path)}));
    auto owner = owners.find(linux::outsideSystemRoot(path));
    if (owner == owners.end()) {
        out.error = quoted(path) + " belongs to no installed package.";
        return out;
    }
    return removeNamedPackage(owner->second, context);
}

Removal removeNamedPackage(const std::string& package, OperationContext& context) {
    Removal out;
    // The name came from outside (the package database, or the UI): it reaches apt-get only when it is a
    // plain package name, which never starts with "-" nor holds anything a shell reads.
    if (!isDebianPackageName(package)) {
        out.error = "“" + package + "” is not a package name; nothing was removed.";
        return out;
    }
    const PackageState before = packageState(package);
    if (!before.unknown.empty()) {
        out.error = "The package “" + package + "” could not be looked up: " + before.unknown;
        return out;
    }
    if (!before.record || before.record->status != "installed") {
        out.error = "The package “" + package + "” is not installed.";
        return out;
    }
    // Whatever the caller was shown or sends, what the system needs stays.
    if (std::optional<std::string> need = systemNeed(*before.record)) {
        out.error = "The package “" + package + "” " + *need + ": the system needs it; nothing was removed.";
        return out;
    }
    // apt-get takes the packages that depend on this one along, and may install others in their stead; the
    // user chose one application.
    const std::string aptGet = platform::systemPath("/usr/bin/apt-get");
    ProcessOutput plan = runProcess(aptGet, {"--simulate", "remove", "--", package}, RunLimits::query());
    const std::string base = package.substr(0, package.find(':'));
    std::vector<std::string> removed = plan.status == 0 ? plannedNames(plan.out, "Remv") : std::vector<std::string>{};
    const std::vector<std::string> installed = plan.status == 0 ? plannedNames(plan.out, "Inst") : std::vector<std::string>{};
    if (std::erase(removed, base) == 0) {
        out.error = "The package “" + package + "” cannot be removed: " + failureOf(aptGet, plan);
        return out;
    }
    if (!removed.empty() || !installed.empty()) {
        std::string also;
        if (!removed.empty()) also = "remove " + joined(removed);
        if (!installed.empty()) also += (also.empty() ? "install " : " and install ") + joined(installed);
        out.error = "Removing the package “" + package + "” would also " + also + "; nothing was removed.";
        return out;
    }
    ScriptResult result = platform::runPrivileged("DEBIAN_FRONTEND=noninteractive " + platform::shellQuote(aptGet) +
                                                      " remove --yes -- " + platform::shellQuote(package),
                                                  [&context] { return context.isCancelled(); });
    // The package database says whether it went, whatever apt-get's status.
    const PackageState after = packageState(package);
    out.ok = after.removed();
    if (out.ok) out.freed = before.record->bytes;
    else if (!result.ok) out.error = result.output.value_or("");
    else if (!after.unknown.empty()) out.error = "The package “" + package + "” could not be looked up after its removal: " + after.unknown;
    else if (after.record->status == "installed") out.error = "The package “" + package + "” is still installed.";
    else out.error = "The package “" + package + "” is " + after.record->status + " after its removal; it was not removed.";
    return out;
}

Removal removeApp(const std::string& path, bool toTrash, OperationContext& context, const deletion::Veto& veto) {
    // A package that shows no application is listed under its name.
    if (std::optional<std::string> package = linux::packageOfPath(path)) return removeNamedPackage(*package, context);
    std::optional<linux::Classified> app = linux::classify(path);
    if (!app || (app->kind == Kind::AppImage && !linux::isAppImage(path, app->name))) {
        Removal out;
        out.error = quoted(path) + " is not an application that can be uninstalled here.";
        return out;
    }
    switch (app->kind) {
        case Kind::UserEntry:
        case Kind::AppImage:
            return removeFile(path, toTrash, context, veto);
        case Kind::FlatpakUser:
        case Kind::FlatpakSystem:
            return removeWith(platform::systemPath("/usr/bin/flatpak"),
                              {"uninstall", app->kind == Kind::FlatpakUser ? "--user" : "--system", "--assumeyes", "--",
                               app->name},
                              app->kind == Kind::FlatpakSystem, path, scan::sizeOf(path), context);
        case Kind::Snap: {
            // The snap's size is its package file, of the revision installed.
            std::map<std::string, SnapApp> snaps =
                parseSnapList(run(platform::systemPath("/usr/bin/snap"), {"list", "--unicode=never", "--color=never"}));
            std::int64_t size = 0;
            if (auto s = snaps.find(app->name); s != snaps.end()) {
                struct stat st {};
                const std::string file = platform::systemPath("/var/lib/snapd/snaps/" + app->name + "_" + s->second.revision + ".snap");
                if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) size = st.st_size;
            }
            return removeWith(platform::systemPath("/usr/bin/snap"), {"remove", "--", app->name}, true, path, size, context);
        }
        case Kind::Package:
            return removePackage(path, context);
    }
    return {};
}

}  // namespace

protocol::DeleteAnswer uninstallLinuxApp(const std::vector<std::string>& paths, bool toTrash, OperationContext& context,
                                         const deletion::Veto& veto) {
    if (paths.empty()) return deletion::deleteItems({}, toTrash, true, context);
    Removal app = removeApp(paths[0], toTrash, context, veto);
    if (!app.ok) {
        context.progress(protocol::task::deletion, "", static_cast<std::int64_t>(paths.size()), 0, true);
        protocol::DeleteAnswer refused;
        refused.failed = paths;
        refused.error = app.error.empty() ? quoted(paths[0]) + " could not be uninstalled." : app.error;
        return refused;
    }
    context.progress(protocol::task::deletion, paths[0], 1, app.freed, false);
    protocol::DeleteAnswer result = deletion::deleteItems({paths.begin() + 1, paths.end()}, toTrash, true, context, {}, veto);
    result.freed += app.freed;
    result.inTrash.insert(result.inTrash.begin(), app.inTrash.begin(), app.inTrash.end());
    result.inTrashBytes += app.inTrashBytes;
    return result;
}

}  // namespace velarin::system
