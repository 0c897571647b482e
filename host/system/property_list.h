#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velarin::system {

// A property list (XML or binary) read into memory; only a dictionary at the top counts.
class PropertyList {
public:
    // The dictionary in the file at `path`; an empty one when the file cannot be read or holds no
    // dictionary (then `read()` is false). Only a regular file of modest size is read, and a link in
    // its place is not followed.
    static PropertyList readFile(const std::string& path);
    static PropertyList fromBytes(const std::string& bytes);

    PropertyList();
    ~PropertyList();
    PropertyList(PropertyList&& other) noexcept;
    PropertyList& operator=(PropertyList&& other) noexcept;
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    bool read() const { return read_; }
    std::optional<std::string> string(const char* key) const;
    std::optional<bool> boolean(const char* key) const;
    // The list under `key` when it is a list whose items are all strings.
    std::optional<std::vector<std::string>> strings(const char* key) const;

    void setBoolean(const char* key, bool value);
    // The dictionary as an XML property list.
    std::string toXml() const;

private:
    void* node_ = nullptr;  // plist_t
    bool read_ = false;
};

}  // namespace velarin::system
