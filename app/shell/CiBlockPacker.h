// Packs independent blocks at level 3 on a small fixed pool of threads while the caller goes on
// producing data, and hands them back in the order they were put: the bytes are those of PackBlock
// on one thread, so the files written do not depend on the number of threads. An unpacker does the
// reverse for a reader: the blocks it is given packed come back unpacked, in order.
#pragma once

#include <kvafx.h>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class CiBlockPacker {
public:
    // One block and PackBlock's result for it: n when it did not shrink, above n an error code.
    // Unpacking: the stored bytes in packed, and UnpackBlock's result (n when the block is whole).
    // Bytes left unset when sized: the packer and unpacker write what is read of them, and zeroing a
    // block's packed room touched pages (a fault each) that a block packing well never reaches.
    template <class T> struct UnsetAllocator : std::allocator<T> {
        template <class U> struct rebind {
            using other = UnsetAllocator<U>;
        };
        UnsetAllocator() = default;
        template <class U> UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
        template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
        template <class U, class... A> void construct(U* p, A&&... a)
        {
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
    };
    using Bytes = std::vector<uint8_t, UnsetAllocator<uint8_t>>;

    struct Block {
        Bytes raw;
        Bytes packed;
        unsigned n = 0;
        unsigned stored = 0;
        unsigned result = 0;
    };

    // workSize: PackBlock's or UnpackBlock's work area, which shapes a pack. threads 0: the number of
    // cores the process may use, at most kMaxThreads; with one, blocks are done on the caller's thread
    // in Put.
    explicit CiBlockPacker(unsigned workSize, unsigned threads = 0, bool unpack = false);
    // Waits for the blocks being packed and ends the threads; blocks not taken are dropped.
    ~CiBlockPacker();
    CiBlockPacker(const CiBlockPacker&) = delete;
    CiBlockPacker& operator=(const CiBlockPacker&) = delete;

    // False while every slot holds a block not yet taken: Take the oldest first.
    bool CanPut() const { return m_nHeld < m_slots.size(); }
    // Copies n bytes (at most 65,000) and queues them for packing.
    void Put(const uint8_t* p, unsigned n);
    // An unpacker's: copies the stored bytes of a block of n raw bytes and queues them for unpacking;
    // stored == n is a block kept raw. With bad, the block is taken back as one that did not unpack.
    void PutPacked(const uint8_t* p, unsigned stored, unsigned n, bool bad = false);
    bool Empty() const { return m_nHeld == 0; }
    // Waits for the oldest block put and not taken; it stays valid until the next Put.
    const Block& Take();

    static constexpr unsigned kMaxThreads = 8;
    // Blocks that may be held at once when there are threads (at least two a thread).
    static constexpr unsigned kMinSlots = 32;
    // The cores this process may run on (at least 1).
    static unsigned UsableCores();

private:
    struct Slot {
        Block block;
        bool done = false;
    };
    void work();
    void pack(Block& block, uint8_t* work) const;
    Slot& nextSlot();
    void queue(Slot& slot);

    unsigned m_nWorkSize;
    bool m_bUnpack;
    std::vector<Slot> m_slots;
    size_t m_nFirst = 0; // the oldest slot held
    size_t m_nHeld = 0;  // slots holding blocks not taken
    size_t m_nQueued = 0; // slots from m_nNextJob not yet started
    size_t m_nNextJob = 0;
    bool m_bStop = false;
    // The system's slim lock and condition variables: they wait and wake within the process, where
    // the C++ library's go through kernel objects (under Wine a server call at every hand-over).
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_jobReady = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE m_jobDone = CONDITION_VARIABLE_INIT;
    std::vector<std::thread> m_threads;
    std::vector<uint16_t> m_inlineWork; // the caller's work area when there are no threads (2-byte aligned)
};
