// Failures as values: a Result<T> holds either a T or an Error with an owned text.
// The text travels unchanged to wherever the failure is reported.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace trelvo {

// Two Errors compare equal when their texts are equal. The constructor is explicit, so a plain
// string never becomes an Error unasked.
class Error {
public:
    explicit Error(std::string text)
        : m_text(std::move(text))
    {
    }
    const std::string& text() const { return m_text; }
    bool operator==(const Error&) const = default;

private:
    std::string m_text;
};

// Index 0 of the variant holds the value and index 1 the Error. Both constructors are implicit, so
// a function returning Result<T> can return a T or an Error directly.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Each accessor goes through std::get, which throws std::bad_variant_access when an Error is
    // held, so test the Result first.
    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    // The rvalue overload moves the value out, so value() on a temporary avoids a copy.
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // These also go through std::get and throw when a value is held.
    const Error& error() const { return std::get<1>(m_state); }
    const std::string& error_text() const { return error().text(); }

private:
    std::variant<T, Error> m_state;
};

// void cannot sit in a variant, so success is an empty optional; a default-constructed
// Result<void> is success.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
    {
    }

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }

    // Dereferences the optional, so call it only after the Result tested false.
    const Error& error() const { return *m_error; }
    const std::string& error_text() const { return m_error->text(); }

private:
    std::optional<Error> m_error;
};

} // namespace trelvo

// Propagates the failure of a Result<void>/Result<T> expression to the caller.
#define TRY(expression)                                                                                                \
    do {                                                                                                               \
        auto&& try_result_ = (expression);                                                                             \
        if (!try_result_)                                                                                              \
            return try_result_.error();                                                                                \
    } while (false)
