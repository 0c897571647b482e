#include "wire/value.h"

namespace wire {

const Value* Value::find(std::string_view key) const {
    const Map* m = asMap();
    if (m == nullptr) return nullptr;
    auto it = m->find(key);
    return it == m->end() ? nullptr : &it->second;
}

}  // namespace wire
