/*
 * Builds a changed copy of an input by applying a few random edits in sequence. mutate copies the
 * input and calls mutateOnce once per edit; that draws a kind and hands the string to a helper,
 * which edits it in place. Helpers find their place through randomLine, randomNumber and
 * runLength. They all draw from one Random, so the number and order of draws are part of the
 * result: an added or moved draw changes the bytes a given seed and iteration produce.
 */
#include "Mutator.h"

#include <cstring>

namespace kvfuzz {

uint64_t Random::next()
{
    // The step is odd, so the state passes through all 2^64 values before it repeats; the lines
    // below only scramble a copy of it.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Random inputRandom(uint64_t seed, const char* target, long iteration)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a of the target's name
    // The cast keeps bytes above 127 from being sign-extended, which would make the hash depend on
    // the signedness of char.
    for (const char* p = target; *p; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    Random mix(seed ^ h ^ (static_cast<uint64_t>(iteration) * 0xD1B54A32D192ED03ull));
    // Seeds one state step apart would give the same sequence shifted by one draw, so the mixed
    // value goes through next() once before it becomes the seed.
    return Random(mix.next());
}

namespace {

// Values that break numbers: integer limits, huge and tiny reals, signs, occurrence numbers.
const char* const kExtremes[] = {
    "2147483647", "-2147483648", "2147483648", "4294967295", "4294967296", "-1", "0", "-0", "65535", "32768",
    "-32769", "9223372036854775807", "18446744073709551616", "99999999999999999999999", "1e308", "-1e308",
    "1e309", "1e-308", "4.9e-324", "1.#INF", "-1.#IND", "nan", "inf", "0x7FFFFFFF", "FFFFFFFFFFFFFFFF", "",
    " ", "+", "-", "1,2", "1,2,3,4", "1-", "-5", "0:1,2147483647,8",
    // occurrence numbers last (kOccurrenceForms of them)
    "7-2147483647", "62-100000000", "10-2147483647", "5-65536", "0-0", "999-1",
};
// Must match the number of entries at the end of kExtremes: replaceNumber cuts this many off when
// occurrence forms are unwanted, leaving 34 of 40.
const size_t kOccurrenceForms = 6;

// Bytes that mean something to one of the readers.
const char kSpecial[] = {'\0', '\n', '\r', '\t', ' ', '-', ',', ':', ';', '(', ')', '[', ']', '\\', '~', '0', '9',
                         '$', '\xFF', '\xC3', '\xEF'};

// Half-open: end is one past the last character, and begin equal to end means empty.
struct Span {
    size_t begin, end;
};

// The line that holds a random position (without its line feed).
Span randomLine(const std::string& s, Random& r)
{
    size_t at = r.below(s.size());
    // The search starts before the position, so a line feed belongs to the line it ends: in
    // "ab\ncd", position 2 gives {0, 2}.
    size_t begin = s.rfind('\n', at ? at - 1 : 0);
    begin = (begin == std::string::npos || at == 0) ? 0 : begin + 1;
    size_t end = s.find('\n', at);
    return {begin, end == std::string::npos ? s.size() : end};
}

// A random run of digits (with its sign), or an empty span when there is none near.
Span randomNumber(const std::string& s, Random& r)
{
    size_t at = r.below(s.size());
    while (at < s.size() && !(s[at] >= '0' && s[at] <= '9'))
        ++at;
    // Only digits from the position onwards count, so this can be empty although a number stands
    // earlier; callers must check.
    if (at >= s.size())
        return {0, 0};
    size_t begin = at, end = at;
    // A minus is taken going back but not going forward: in "62-7" a start at the 7 gives "62-7",
    // a start at the 6 only "62".
    while (begin > 0 && ((s[begin - 1] >= '0' && s[begin - 1] <= '9') || s[begin - 1] == '.' || s[begin - 1] == '-'))
        --begin;
    while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.' || s[end] == 'E' || s[end] == 'e'))
        ++end;
    return {begin, end};
}

size_t runLength(size_t size, Random& r)
{
    if (!size)
        return 0;
    // Caps the run at 16 in 80% of cases, 256 in 16% and about a quarter of the size in 4%, so
    // most edits stay small. The result lies between 1 and size.
    size_t cap = r.chance(80) ? 16 : (r.chance(80) ? 256 : size / 4 + 1);
    return 1 + r.below(cap < size ? cap : size);
}

void flipBits(std::string& s, Random& r)
{
    for (size_t n = 1 + r.below(8); n && !s.empty(); --n)
        s[r.below(s.size())] ^= static_cast<char>(1u << r.below(8));
}

void setSpecial(std::string& s, Random& r)
{
    if (!s.empty())
        s[r.below(s.size())] = kSpecial[r.below(sizeof kSpecial)];
}

void eraseRun(std::string& s, Random& r)
{
    size_t at = r.below(s.size());
    s.erase(at, runLength(s.size() - at, r));
}

void duplicateRun(std::string& s, Random& r)
{
    size_t at = r.below(s.size());
    std::string run = s.substr(at, runLength(s.size() - at, r));
    s.insert(r.below(s.size() + 1), run);
}

void splice(std::string& s, const std::vector<const std::string*>& others, Random& r)
{
    if (others.empty())
        return;
    const std::string& o = *others[r.below(others.size())];
    if (o.empty())
        return;
    size_t from = r.below(o.size());
    std::string run = o.substr(from, runLength(o.size() - from, r));
    size_t at = r.below(s.size() + 1);
    // Overwriting near the end still lengthens the string: a run of 5 put at 8 of 10 characters
    // replaces 2 and leaves 13.
    if (r.chance(50))
        s.replace(at, run.size(), run);
    else
        s.insert(at, run);
}

void replaceNumber(std::string& s, Random& r, bool occurrences)
{
    Span n = randomNumber(s, r);
    size_t forms = sizeof kExtremes / sizeof *kExtremes - (occurrences ? 0 : kOccurrenceForms);
    if (n.end > n.begin)
        s.replace(n.begin, n.end - n.begin, kExtremes[r.below(forms)]);
}

// A code followed by a huge occurrence number ("62" becomes "62-2147483647"), as patch records name
// the n-th group of a code.
void occurrence(std::string& s, Random& r)
{
    // An existing suffix is not removed: "5-2" can become "5-65536-2" or "5-2-65536", depending on
    // the digit found.
    Span n = randomNumber(s, r);
    if (n.end <= n.begin)
        return;
    static const char* const counts[] = {"-2147483647", "-100000000", "-65536", "-0", "-1", "-2", "-99999"};
    s.insert(n.end, counts[r.below(sizeof counts / sizeof *counts)]);
}

void eraseLine(std::string& s, Random& r)
{
    Span l = randomLine(s, r);
    // Takes the line feed along, except on a last line that has none.
    s.erase(l.begin, l.end - l.begin + (l.end < s.size() ? 1 : 0));
}

void repeatLine(std::string& s, Random& r)
{
    Span l = randomLine(s, r);
    // The added line feed keeps copies apart even when the last line lacks one, since the block
    // goes in before the original.
    std::string line = s.substr(l.begin, l.end - l.begin) + "\n";
    size_t times = r.chance(70) ? 1 + r.below(3) : 1 + r.below(2000);
    std::string block;
    for (size_t i = 0; i < times; ++i)
        block += line;
    s.insert(l.begin, block);
}

void swapLines(std::string& s, Random& r)
{
    Span a = randomLine(s, r), b = randomLine(s, r);
    if (a.begin > b.begin)
        std::swap(a, b);
    // Both picks fell on the same line; different lines have at least a line feed between them.
    if (a.end >= b.begin)
        return;
    std::string la = s.substr(a.begin, a.end - a.begin), lb = s.substr(b.begin, b.end - b.begin);
    // The later line is replaced first, because a change of length there leaves the earlier span's
    // offsets valid.
    s.replace(b.begin, lb.size(), la);
    s.replace(a.begin, la.size(), lb);
}

// A line grown past the readers' buffer steps (1,024 characters, 10,240 bytes and beyond).
void longLine(std::string& s, Random& r)
{
    Span l = randomLine(s, r);
    static const size_t lengths[] = {1025, 1100, 2049, 5121, 10241, 40000, 70000};
    size_t target = lengths[r.below(sizeof lengths / sizeof *lengths)];
    std::string line = s.substr(l.begin, l.end - l.begin);
    // An empty line would never reach the target in the loop below.
    if (line.empty() || r.chance(30))
        line.assign(1, 'x');
    std::string grown;
    while (grown.size() < target)
        grown += line;
    // The line gets exactly the target length, so one that was already longer is shortened.
    grown.resize(target);
    s.replace(l.begin, l.end - l.begin, grown);
}

void truncate(std::string& s, Random& r)
{
    s.resize(r.below(s.size() + 1));
}

void lineEnds(std::string& s, Random& r)
{
    size_t at = r.below(s.size());
    size_t lf = s.find('\n', at);
    if (lf == std::string::npos)
        return;
    // Removes one carriage return if there is one, otherwise adds one or two: "0\n" becomes
    // "0\r\n" or "0\r\r\n".
    if (lf > 0 && s[lf - 1] == '\r')
        s.erase(lf - 1, 1);
    else
        s.insert(lf, r.chance(50) ? "\r" : "\r\r");
}

void mutateOnce(std::string& s, const std::vector<const std::string*>& others, Random& r, const MutationKinds& kinds)
{
    const bool occurrences = kinds.occurrences;
    // A kind that is switched off hands its share to another, so the odds of the remaining cases
    // stay the same. Line ends get two of the 15 values.
    switch (r.below(15)) {
    case 0: flipBits(s, r); break;
    case 1: setSpecial(s, r); break;
    case 2: eraseRun(s, r); break;
    case 3: duplicateRun(s, r); break;
    case 4: splice(s, others, r); break;
    case 5: case 6: replaceNumber(s, r, occurrences); break;
    case 7:
        if (occurrences)
            occurrence(s, r);
        else
            replaceNumber(s, r, false);
        break;
    case 8: eraseLine(s, r); break;
    case 9: repeatLine(s, r); break;
    case 10: swapLines(s, r); break;
    case 11:
        if (kinds.longLines)
            longLine(s, r);
        else
            swapLines(s, r);
        break;
    case 12: truncate(s, r); break;
    default: lineEnds(s, r); break;
    }
}

} // namespace

std::string mutate(const std::string& input, const std::vector<const std::string*>& others, Random& random,
                   size_t maxSize, const MutationKinds& kinds)
{
    std::string s = input;
    size_t count = 1;
    // Gives one edit in 60% of cases, two in 24%, three in 9.6% and four in 6.4%.
    while (count < 4 && random.chance(40))
        ++count;
    for (size_t i = 0; i < count; ++i) {
        // Helpers index with below(s.size()), which needs at least one character, and an earlier
        // edit may have emptied the string. The final result can still be empty.
        if (s.empty())
            s = "0\n";
        mutateOnce(s, others, random, kinds);
        // Cut after each edit, so that growth such as 2,000 repeated lines does not feed the next
        // one.
        if (s.size() > maxSize)
            s.resize(maxSize);
    }
    return s;
}

} // namespace kvfuzz
