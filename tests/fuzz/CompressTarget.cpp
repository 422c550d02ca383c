// The block compressor's readers: the input as one packed block (several capacities), as a stream
// of blocks with and without its count, and as a file of counted streams. Nothing may be written or
// read past a buffer, a count never passes the capacity, and a block that unpacks whole must pack
// and unpack back to the same bytes.
#include "Targets.h"

#include "CiCompress.h"

#include <algorithm>

namespace kvfuzz {

namespace {

// Scratch memory for the compressor. It is held as 16-bit words so that it is aligned for them,
// and the byte count is rounded up: 5 bytes take 3 words, while size still says 5.
struct Work {
    explicit Work(unsigned n) : words((n + 1) / 2), size(n) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
    std::vector<uint16_t> words;
    unsigned size;
};

// Packs a text as one block and trims the buffer to the length answered. The buffer is kvzSlack
// bytes longer than the size passed to PackBlock. Lengths are 16-bit, so the text has to stay
// below 65,536 bytes.
std::string packBlock(int mode, const std::string& text)
{
    Work work(65500);
    std::string out(text.size() + kvzSlack, '\0');
    const unsigned n = static_cast<unsigned>(text.size());
    const uint16_t r = PackBlock(mode, reinterpret_cast<uint8_t*>(out.data()), n,
        reinterpret_cast<const uint8_t*>(text.data()), n, work.data(), work.size);
    out.resize(r);
    return out;
}

std::string packStream(const std::string& text, bool withCount)
{
    CMemFile in, out;
    in.Write(text.data(), static_cast<UINT>(text.size()));
    // Writing leaves the position at the end; without going back, the compressor would find
    // nothing to read.
    in.SeekToBegin();
    CompressBlocks(&out, &in, 1, static_cast<uint32_t>(text.size()), withCount);
    std::string bytes(static_cast<size_t>(out.GetLength()), '\0');
    out.SeekToBegin();
    out.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

class CompressTarget : public Target {
public:
    const char* name() const override { return "blocks"; }
    const wchar_t* extension() const override { return L".kvz"; }
    bool prepare(const Folders& f) override
    {
        std::string text = readBytes(f.shared + L"dxf-samples\\ezdxf\\integration_tests\\data\\small_r14.dxf");
        if (text.empty()) {
            fprintf(stderr, "blocks: the small DXF sample cannot be read\n");
            return false;
        }
        // Exactly 3000 bytes, the same as one of the capacities tried in run, so a seed block
        // meets a buffer that just fits.
        text.resize(3000);
        for (int mode = 1; mode <= 3; ++mode)
            seeds.push_back({"block-mode" + std::to_string(mode), packBlock(mode, text), true, std::wstring()});
        // Two counted streams in a row, so that listing the sizes has to step from one to the
        // next.
        seeds.push_back({"stream", packStream(text + text, true) + packStream("abc", true), true, std::wstring()});
        // Carries no count, which is the form read by the second pass of the stream loop in run.
        seeds.push_back({"bare-stream", packStream(text, false), true, std::wstring()});
        return true;
    }
    std::string run(const std::string& input, const Seed&) override
    {
        const auto* src = reinterpret_cast<const uint8_t*>(input.data());
        const unsigned n = static_cast<unsigned>(std::min<size_t>(input.size(), kvzMaxBlock));
        // The block sits at the end of its own buffer, so a read past it meets the heap's checks.
        std::vector<uint8_t> block(src, src + n);
        Work work(5120);
        // From no room at all, through too little, to ample room; the output vector has exactly
        // that size, so a write past the capacity leaves its allocation.
        for (unsigned capacity : {0u, 100u, 3000u, 65000u}) {
            std::vector<uint8_t> out(capacity);
            const uint16_t r = UnpackBlock(out.data(), capacity, block.data(), n, work.data(), work.size);
            // The two error codes are the only answers allowed above the capacity.
            if (r > capacity && r != kvzCorrupt && r != kvzBadLevel)
                return "UnpackBlock answered " + std::to_string(r) + " for capacity " + std::to_string(capacity);
            // Only the largest buffer, and one not filled, is taken as a block that unpacked
            // whole.
            if (capacity == 65000 && r < capacity) {
                const std::string plain(reinterpret_cast<const char*>(out.data()), r);
                const std::string packed = packBlock(3, plain);
                // The way back is tried only when packing made the text smaller. The buffer then
                // holds exactly r bytes, so the block must also unpack into a perfect fit.
                if (packed.size() < plain.size()) {
                    std::vector<uint8_t> back(r);
                    const std::vector<uint8_t> again(packed.begin(), packed.end());
                    if (UnpackBlock(back.data(), r, again.data(), static_cast<unsigned>(again.size()), work.data(),
                            work.size) != r ||
                        std::string(back.begin(), back.end()) != plain)
                        return "a decoded block does not pack and unpack back";
                }
            }
        }
        for (bool withCount : {true, false}) {
            CMemFile in, out;
            in.Write(input.data(), static_cast<UINT>(input.size()));
            in.SeekToBegin();
            // Mode -1 unpacks, where packStream passes 1 to pack. With a count in the stream the
            // size argument is all ones; without it, the input's length stands in as a size.
            const int32_t r = CompressBlocks(&out, &in, -1, withCount ? 0xFFFFFFFF : static_cast<uint32_t>(input.size()),
                withCount);
            // -1 is the lowest answer allowed.
            if (r < -1)
                return "CompressBlocks answered " + std::to_string(r);
        }
        CMemFile file;
        file.Write(input.data(), static_cast<UINT>(input.size()));
        file.SeekToBegin();
        std::vector<uint32_t> sizes;
        ListStreamSizes(&file, sizes);
        // Each stream begins with a four-byte count, so an input of 11 bytes can hold at most two.
        // A longer list would mean that the reader did not move forward.
        if (sizes.size() > input.size() / 4)
            return "more streams listed than counts fit in the file";
        return std::string();
    }
};

} // namespace

std::unique_ptr<Target> makeCompressTarget()
{
    return std::make_unique<CompressTarget>();
}

} // namespace kvfuzz
