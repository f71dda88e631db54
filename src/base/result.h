// Errors cross module boundaries as values: an Error carries the text that a report prints, and a
// Result<T> holds either a value or such an Error. No exception ever carries a failure between modules.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace korvid {

struct Error {
    std::string message;

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}     // NOLINT: implicit by design
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {} // NOLINT: implicit by design

    [[nodiscard]] bool has_value() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    [[nodiscard]] T& value() & {
        assert(has_value());
        return std::get<0>(m_state);
    }
    [[nodiscard]] const T& value() const& {
        assert(has_value());
        return std::get<0>(m_state);
    }
    [[nodiscard]] T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(m_state));
    }
    [[nodiscard]] const Error& error() const& {
        assert(!has_value());
        return std::get<1>(m_state);
    }
    [[nodiscard]] Error&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(m_state));
    }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, Error> m_state;
};

} // namespace korvid
