// The program's block compressor: an LZ77 match finder over a hash of two-byte prefixes, tokens
// coded as raw bits or with adaptive 257-symbol models (adaptive Shannon-Fano coding), and the
// stream framing of blocks used by packages and the snapshot archives.
#pragma once

#include <kvafx.h>
#include <cstdint>
#include <vector>

class CFile;

// Results of PackBlock and UnpackBlock above any byte count.
constexpr uint16_t kvzWorkSize = 65532; // work size out of range
constexpr uint16_t kvzTooLarge = 65533; // a source or destination size above 65,000
constexpr uint16_t kvzBadLevel = 65534; // mode not 1..3, or a level above 3 in the block
constexpr uint16_t kvzCorrupt = 65535;  // a distance beyond the output, or the input ended before the end marker

// Largest block that PackBlock and UnpackBlock take.
constexpr unsigned kvzMaxBlock = 65000;
// Room that a destination needs beyond its capacity: the writer checks the capacity only between
// tokens and may run past it by one token and the end marker.
constexpr unsigned kvzSlack = 300;

// One adaptive model of the 257 symbols (bytes 0..255 and the end symbol 256). Ranks are kept in
// order of falling count; 772 16-bit words, laid at the start of the caller's work area.
struct CiCompressModel {
    uint16_t count[257];  // count at each rank, non-increasing
    uint16_t rank[257];   // rank of each symbol
    uint16_t symbol[257]; // symbol at each rank
    uint16_t total = 0;   // sum of all counts
};
static_assert(sizeof(CiCompressModel) == 1544, "a model occupies 1,544 bytes of the work area");

// Bits least significant first; each byte is cleared before its first bit is set.
struct CiBitWriter {
    uint8_t* p = nullptr;
    size_t bits = 0;
    void put(unsigned value, int n);
};

// Never reads at or past p + size: bits beyond the end read as 0 and set overrun.
struct CiBitReader {
    const uint8_t* p = nullptr;
    size_t size = 0;
    size_t bits = 0;
    bool overrun = false;
    unsigned get(int n);
};

// The model operations: a fresh model, coding one symbol by repeated weighted halving of the ranks
// (the model is updated after it), one count added at a rank, and that repeated. The coders take a
// model made and changed by these alone: counts non-increasing by rank, total their sum.
void InitModel(CiCompressModel& m);
void EncodeSymbol(CiCompressModel& m, unsigned symbol, CiBitWriter& w);
unsigned DecodeSymbol(CiCompressModel& m, CiBitReader& r);
void UpdateModel(CiCompressModel& m, unsigned rank);
void BoostRank(CiCompressModel& m, unsigned rank, int times);

// Packs nSrc bytes at level 1, 2 or 3 (mode 1, 2, 3) into pDst, whose capacity is nDstCap (the
// buffer itself must hold nDstCap + kvzSlack bytes). The work area (16,384 to 65,500 bytes) holds
// all state. Returns the smaller of the bytes written and nSrc: nSrc means "did not shrink, store
// it raw". Error codes above. The work area must be 2-byte aligned.
uint16_t PackBlock(int nMode, uint8_t* pDst, unsigned nDstCap, const uint8_t* pSrc, unsigned nSrc, uint8_t* pWork,
    unsigned nWork);

// Unpacks a block of any level 0..3 into at most nDstCap bytes; returns the bytes produced (the
// capacity when the block holds more), or an error code. Reads never pass pSrc + nSrc; a block
// that would need bits beyond it is corrupt. The work area (at least 5,120 bytes) must be 2-byte
// aligned.
uint16_t UnpackBlock(uint8_t* pDst, unsigned nDstCap, const uint8_t* pSrc, unsigned nSrc, uint8_t* pWork,
    unsigned nWork);

// Stream of blocks from pIn to pOut: mode 1 packs nLength bytes, -1 unpacks nLength stream bytes,
// 0 only reports the length. nLength 0xFFFFFFFF reads the length from the input first. With
// bWithCount a 32-bit count goes in front of the output (block bytes when packing, unpacked bytes
// when unpacking). Returns the length, or -1 on failure (pOut keeps what was written before it).
int32_t CompressBlocks(CFile* pOut, CFile* pIn, int nMode, uint32_t nLength, bool bWithCount);

// Appends the unpacked size of every counted stream from the file's position to its end.
bool ListStreamSizes(CFile* pFile, std::vector<uint32_t>& sizes);
