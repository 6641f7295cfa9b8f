#pragma once

// How much text Qt lays out: every layout of a text shapes each of its
// characters once through HarfBuzz, whatever the font or the machine's speed,
// so the characters shaped while a view shows a text tell how many times it
// was laid out. Linking this into a test program counts them; each call is
// passed on to HarfBuzz as it came.

#include <cstdint>
#include <functional>

namespace quarn::testing {

// The characters Qt shaped, in every thread, while `step` ran. Throws when
// this Qt shapes text out of our sight (a HarfBuzz of its own): every count
// would be nought, and every comparison of counts would pass.
std::uint64_t charactersShapedIn(const std::function<void()>& step);

} // namespace quarn::testing
