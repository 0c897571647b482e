#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <variant>
#include <vector>

namespace velarin::scan {

// A folder given to a scan that cannot be walked: as it was given, and the errno of opening it.
struct RootProblem {
    std::string root;
    int error = 0;
};

// The folders one scan walks when it is given several. Each is resolved once (no path reported below it
// has a link in its parent chain); a folder given twice, or by two names (a link, a bind mount), is walked
// once; a folder inside another is walked as a root of its own and passed over by the walk of the other,
// so nothing below it is met twice and it keeps its own rules (a folder a walk leaves out, such as a
// hidden one, is still walked when it was asked for by name).
class RootSet {
public:
    struct Root {
        std::string asGiven;
        std::string path;  // resolved
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Every root opened as a walk opens it, before any is walked: a scan of several folders either walks
    // them all or says which one it cannot walk. The first that cannot be opened, when one cannot.
    static std::variant<RootSet, RootProblem> check(const std::vector<std::string>& given);

    const std::vector<Root>& roots() const { return roots_; }
    // True when `folder`, met by the walk of the root at `walking`, is another root of the set.
    bool isOtherRoot(const struct stat& folder, std::size_t walking) const;
    // Whether a walk must look at its folders' identities for isOtherRoot at all.
    bool nested() const { return nested_; }

private:
    std::vector<Root> roots_;
    bool nested_ = false;
};

}  // namespace velarin::scan
