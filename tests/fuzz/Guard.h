// The fuzz check's guard: a watchdog thread that ends the process when one input takes more
// processor time than its time limit (or runs twelve times as long on the clock) or its private bytes
// pass the memory bound, handlers for crashes, aborts and
// escaped exceptions, and the heap validation after each input. Every failure saves the input
// under the build folder and prints how to reproduce it.
//
// What the watchdog and the crash handlers print is prepared before the input starts: when they run,
// the heap may be corrupt or locked by the thread that failed, so they neither allocate nor use the
// C run-time's streams.
#pragma once

#include <cstdint>
#include <string>

namespace kvfuzz {

struct Limits {
    unsigned seconds = 5;                    // of processor time per input
    uint64_t memoryFactor = 200;             // private bytes allowed per input byte
    uint64_t memoryConstant = 256ull << 20;  // and beyond that
};

// Starts the watchdog and installs the handlers; failures are saved in folder (made when missing).
void installGuard(const std::wstring& folder, const Limits& limits);

// One input: its target, seed and iteration name the saved file and the reproduction command, which
// ends with replayArgs. The bytes must stay alive until endInput.
void beginInput(const char* target, const wchar_t* extension, uint64_t seed, long iteration, const std::string& bytes,
                const std::string& replayArgs);
// The input finished in time and within its memory; the heaps are then validated (a failure ends
// the process). Answers the peak private bytes the input added.
uint64_t endInput();

// Validates the heaps in the middle of an input, so that a corruption is laid at the step that made
// it (the stage names it); a failure ends the process.
void checkHeaps(const char* stage);

// Reports a failure of the running input (saved, reproduction printed) and ends the process.
[[noreturn]] void failInput(const char* what);

// A Windows path of drive Z: (Z:\a\b) as the host path (/a/b) a person types.
std::string hostPath(const wchar_t* path);

// Private bytes of the process now.
uint64_t privateBytes();

} // namespace kvfuzz
