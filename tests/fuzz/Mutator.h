// Deterministic mutation of text inputs (DXF files, patches, archives): the same seed and iteration
// give the same bytes on every machine, so a failure is reproduced from its numbers alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvfuzz {

// A small, fast generator (splitmix64); its sequence is fixed, unlike the standard library's
// distributions.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t next();
    // 0 .. bound - 1 (0 for a bound of 0).
    size_t below(size_t bound) { return bound ? static_cast<size_t>(next() % bound) : 0; }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    uint64_t m_state;
};

// The generator of one input: the run's seed, the target's name and the iteration mixed.
Random inputRandom(uint64_t seed, const char* target, long iteration);

// One to four mutations of input at byte and line level: bit flips, deletions, duplications,
// splices from the other seeds, numbers replaced by extremes, huge occurrence numbers, line
// deletions, repetitions and swaps, long lines, truncation and changed line ends. The result is
// bounded by maxSize.
struct MutationKinds {
    bool occurrences = true; // "code-count" forms
    bool longLines = true;   // lines grown past 1,024 characters
};
// Leaving a kind out reaches past a fault that its inputs meet while the fault is open.
std::string mutate(const std::string& input, const std::vector<const std::string*>& others, Random& random,
                   size_t maxSize, const MutationKinds& kinds = MutationKinds());

} // namespace kvfuzz
