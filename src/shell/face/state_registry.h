// The shell's registry of state values, one per type. Provided here whole: the shell
// owns one registry and hands it out through its application handle.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace trelvo::shell {

// Values are registered once and read by shared reference afterwards. The registry
// is used on the event-loop thread only; it takes no locks.
class StateRegistry {
public:
    // Moves `value` in. The first value of a type stays: a later one is dropped and
    // the answer is false.
    template <typename T> bool manage(T value)
    {
        auto [slot, inserted] = m_values.try_emplace(std::type_index(typeid(T)));
        if (inserted)
            slot->second = std::make_shared<T>(std::move(value));
        return inserted;
    }

    // The registered value of type T, or null when none was registered.
    template <typename T> const T* try_get() const
    {
        auto slot = m_values.find(std::type_index(typeid(T)));
        return slot == m_values.end() ? nullptr : static_cast<const T*>(slot->second.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

} // namespace trelvo::shell
