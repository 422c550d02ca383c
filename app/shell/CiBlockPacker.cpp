// The threaded block packer: see CiBlockPacker.h.
#include "CiBlockPacker.h"

#include "CiCompress.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <system_error>

unsigned CiBlockPacker::UsableCores()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

CiBlockPacker::CiBlockPacker(unsigned workSize, unsigned threads, bool unpack) : m_nWorkSize(workSize), m_bUnpack(unpack)
{
    if (threads == 0)
        threads = std::min(UsableCores(), kMaxThreads);
    // Blocks queued well ahead of the threads let the caller go on through a run of blocks that pack
    // slowly instead of waiting on the oldest while a core stands idle; two a thread were too few.
    m_slots.resize(threads > 1 ? std::max(2 * threads, kMinSlots) : 1);
    if (threads > 1) {
        try {
            m_threads.reserve(threads);
            for (unsigned i = 0; i < threads; ++i)
                m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads only cost speed; none at all packs on the caller's thread.
        }
    }
    if (m_threads.empty())
        m_inlineWork.resize((workSize + 1) / 2);
}

namespace {

// The packer's lock, held for a scope.
class Held {
public:
    explicit Held(SRWLOCK& lock) : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ~Held() { ReleaseSRWLockExclusive(&m_lock); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    SRWLOCK& m_lock;
};

} // namespace

CiBlockPacker::~CiBlockPacker()
{
    {
        Held held(m_lock);
        m_bStop = true;
    }
    WakeAllConditionVariable(&m_jobReady);
    for (std::thread& t : m_threads)
        t.join();
}

void CiBlockPacker::pack(Block& block, uint8_t* work) const
{
    if (!m_bUnpack) {
        block.result = PackBlock(3, block.packed.data(), block.n, block.raw.data(), block.n, work, m_nWorkSize);
        return;
    }
    if (block.result != 0)
        return; // refused when it was put
    if (block.stored == block.n) {
        memcpy(block.raw.data(), block.packed.data(), block.n);
        block.result = block.n;
        return;
    }
    block.result = UnpackBlock(block.raw.data(), block.n, block.packed.data(), block.stored, work, m_nWorkSize);
}

CiBlockPacker::Slot& CiBlockPacker::nextSlot()
{
    Slot& slot = m_slots[(m_nFirst + m_nHeld) % m_slots.size()];
    slot.done = false;
    ++m_nHeld;
    return slot;
}

void CiBlockPacker::Put(const uint8_t* p, unsigned n)
{
    Slot& slot = nextSlot();
    slot.block.raw.assign(p, p + n);
    slot.block.packed.resize(n + kvzSlack);
    slot.block.n = n;
    queue(slot);
}

void CiBlockPacker::PutPacked(const uint8_t* p, unsigned stored, unsigned n, bool bad)
{
    Slot& slot = nextSlot();
    slot.block.packed.assign(p, p + stored);
    slot.block.raw.resize(n + kvzSlack);
    slot.block.n = n;
    slot.block.stored = stored;
    // Any result other than n reads as a block that did not unpack.
    slot.block.result = bad ? n + 1 : 0;
    queue(slot);
}

void CiBlockPacker::queue(Slot& slot)
{
    if (m_threads.empty()) {
        pack(slot.block, reinterpret_cast<uint8_t*>(m_inlineWork.data()));
        slot.done = true;
        return;
    }
    {
        Held held(m_lock);
        ++m_nQueued;
    }
    WakeConditionVariable(&m_jobReady);
}

const CiBlockPacker::Block& CiBlockPacker::Take()
{
    Slot& slot = m_slots[m_nFirst];
    if (!m_threads.empty()) {
        Held held(m_lock);
        while (!slot.done)
            SleepConditionVariableSRW(&m_jobDone, &m_lock, INFINITE, 0);
    }
    m_nFirst = (m_nFirst + 1) % m_slots.size();
    --m_nHeld;
    return slot.block;
}

void CiBlockPacker::work()
{
    std::vector<uint16_t> area((m_nWorkSize + 1) / 2);
    auto* work = reinterpret_cast<uint8_t*>(area.data());
    Held held(m_lock);
    for (;;) {
        while (!m_bStop && m_nQueued == 0)
            SleepConditionVariableSRW(&m_jobReady, &m_lock, INFINITE, 0);
        if (m_bStop)
            return;
        // Slots are queued in ring order, so the next job is the slot after the last one started.
        Slot& slot = m_slots[m_nNextJob];
        m_nNextJob = (m_nNextJob + 1) % m_slots.size();
        --m_nQueued;
        ReleaseSRWLockExclusive(&m_lock);
        pack(slot.block, work);
        AcquireSRWLockExclusive(&m_lock);
        slot.done = true;
        WakeAllConditionVariable(&m_jobDone);
    }
}
