/*
 * Wraps a libplist dictionary for reading typed values, changing a boolean and writing XML.
 * readFile fetches a bounded number of bytes and hands them to fromBytes, which starts from an
 * empty dictionary and replaces it only when the bytes parse to another dictionary; read_ tells
 * the two cases apart. Each object owns its node_, which moves hand over and the destructor frees.
 * The getters answer nullopt both for a missing key and for a value of another type.
 */
#include "host/system/property_list.h"

#include <plist/plist.h>

#include <cstdlib>

#include "host/platform/safe_read.h"

namespace velarin::system {
namespace {

// No property list worth reading is larger; a bigger one is refused before it is read.
constexpr std::size_t kMaxBytes = 8 << 20;

// The returned node still belongs to the dictionary, so callers must not free it. A moved-from
// list has a null node and simply finds nothing.
plist_t item(void* node, const char* key) {
    return node != nullptr ? plist_dict_get_item(static_cast<plist_t>(node), key) : nullptr;
}

std::optional<std::string> stringValue(plist_t value) {
    if (value == nullptr || plist_get_node_type(value) != PLIST_STRING) return std::nullopt;
    char* text = nullptr;
    // libplist allocates this copy for the caller, hence the free once the text is in the result.
    plist_get_string_val(value, &text);
    if (text == nullptr) return std::nullopt;
    std::string result = text;
    std::free(text);
    return result;
}

}  // namespace

PropertyList::PropertyList() : node_(plist_new_dict()) {}

PropertyList::~PropertyList() {
    if (node_ != nullptr) plist_free(static_cast<plist_t>(node_));
}

PropertyList::PropertyList(PropertyList&& other) noexcept : node_(other.node_), read_(other.read_) {
    other.node_ = nullptr;
}

PropertyList& PropertyList::operator=(PropertyList&& other) noexcept {
    // The old node goes to the other object, whose destructor frees it.
    std::swap(node_, other.node_);
    std::swap(read_, other.read_);
    return *this;
}

PropertyList PropertyList::fromBytes(const std::string& bytes) {
    PropertyList list;
    if (bytes.empty() || bytes.size() > kMaxBytes) return list;
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
    if (parsed == nullptr) return list;
    if (plist_get_node_type(parsed) != PLIST_DICT) {
        plist_free(parsed);
        return list;
    }
    // The empty dictionary from the constructor would leak if node_ were overwritten without this.
    plist_free(static_cast<plist_t>(list.node_));
    list.node_ = parsed;
    list.read_ = true;
    return list;
}

PropertyList PropertyList::readFile(const std::string& path) {
    // Bundles and launchd folders are the user's to write: a FIFO, a device or a link in place of the
    // file must give an empty list, never a hang or a read without end.
    std::optional<std::string> bytes = platform::readSmallFile(path, kMaxBytes);
    return bytes ? fromBytes(*bytes) : PropertyList();
}

std::optional<std::string> PropertyList::string(const char* key) const { return stringValue(item(node_, key)); }

std::optional<bool> PropertyList::boolean(const char* key) const {
    plist_t value = item(node_, key);
    if (value == nullptr || plist_get_node_type(value) != PLIST_BOOLEAN) return std::nullopt;
    uint8_t flag = 0;
    plist_get_bool_val(value, &flag);
    return flag != 0;
}

std::optional<std::vector<std::string>> PropertyList::strings(const char* key) const {
    plist_t value = item(node_, key);
    if (value == nullptr || plist_get_node_type(value) != PLIST_ARRAY) return std::nullopt;
    std::vector<std::string> out;
    for (uint32_t i = 0; i < plist_array_get_size(value); ++i) {
        std::optional<std::string> s = stringValue(plist_array_get_item(value, i));
        // One item of another type rejects the whole list: "/bin/sh" followed by the number 5
        // gives nullopt, while an empty array gives an empty vector.
        if (!s) return std::nullopt;
        out.push_back(std::move(*s));
    }
    return out;
}

void PropertyList::setBoolean(const char* key, bool value) {
    // The dictionary takes over the new node and replaces an earlier value under the key, so
    // nothing is freed here.
    plist_dict_set_item(static_cast<plist_t>(node_), key, plist_new_bool(value ? 1 : 0));
}

std::string PropertyList::toXml() const {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(node_), &xml, &length);
    std::string out = xml != nullptr ? std::string(xml, length) : std::string();
    if (xml != nullptr) plist_to_xml_free(xml);
    return out;
}

}  // namespace velarin::system
