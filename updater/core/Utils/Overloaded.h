#pragma once

namespace quarn::updater {

// A visitor made of several lambdas, one per alternative of a variant.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

} // namespace quarn::updater
