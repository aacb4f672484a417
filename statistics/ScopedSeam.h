// Puts a replacement of a test seam (the platform, a clock, an opener) in
// place for its own lifetime, then the one before it back, also when a test
// leaves early. `Set` puts its argument in place and returns the one it
// replaces.
#pragma once

#include <utility>

template <typename Value, Value (*Set)(Value)> class TScopedSeam {
public:
    explicit TScopedSeam(Value replacement) : previous_(Set(std::move(replacement))) {}
    ~TScopedSeam() { Set(std::move(previous_)); }
    TScopedSeam(const TScopedSeam&) = delete;
    TScopedSeam& operator=(const TScopedSeam&) = delete;

private:
    Value previous_;
};
