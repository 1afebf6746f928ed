// The one shape of an operation that can fail with a message: either its
// value or its error, never both, and the caller has to look (the type is
// [[nodiscard]]). Plain C++ so that every layer, the backends included,
// reports failure the same way; the error type is the layer's text type
// (std::string below Qt, QString above) or a small struct that adds a kind.
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

namespace cendrix {

// The error side, as a return value: `return Failure{QStringLiteral("...")};`.
template <typename E>
struct Failure {
    E error;
};
template <typename E>
Failure(E) -> Failure<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
    template <typename F>
    Result(Failure<F> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}  // NOLINT

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& Value() & {
        assert(Ok());
        return std::get<0>(state_);
    }
    const T& Value() const& {
        assert(Ok());
        return std::get<0>(state_);
    }
    T&& Value() && {
        assert(Ok());
        return std::get<0>(std::move(state_));
    }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    const E& Error() const {
        assert(!Ok());
        return std::get<1>(state_);
    }

private:
    std::variant<T, E> state_;
};

// An operation with nothing to hand back but success.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <typename F>
    Result(Failure<F> failure) : error_(E(std::move(failure.error))) {}  // NOLINT: implicit on purpose

    bool Ok() const { return !error_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const E& Error() const {
        assert(!Ok());
        return *error_;
    }

private:
    std::optional<E> error_;
};

}  // namespace cendrix
