// The file under the snapshot archives of the grid documents: a save over an existing file goes to
// a mirror file beside it that replaces the target in one step on Close, and after SetCompression
// the bytes pass through blocks of the block compressor.
#pragma once

#include <kvafx.h>
#include <cstdint>
#include <memory>
#include <vector>

class CiBlockPacker;

class CiCompressMirrorFile : public CFile {
public:
    // nBlockSize: bytes per block (the grid document's compression word x 1024, 16 bits).
    explicit CiCompressMirrorFile(uint16_t nBlockSize);
    ~CiCompressMirrorFile() override;

    // A null path throws CInvalidArgException.
    void SetFilePath(LPCWSTR lpszNewName) override;
    // With modeCreate over an existing file, opens a mirror ("MFC<hex>.tmp" in the target's folder)
    // instead; the target is never written in place, so false when the mirror cannot be made.
    BOOL Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // Delivers buffered or block data; 0 for a block that does not unpack to its raw size.
    UINT Read(void* lpBuf, UINT nCount) override;
    // Passes the bytes to WriteBuffered in pieces of at most 4,096 bytes.
    void Write(const void* lpBuf, UINT nCount) override;
    // Closes without throwing and deletes the mirror; the target stays as it was.
    void Abort() override;
    // Saving: forces the buffer out and flushes the file. Reading: gives back the bytes read ahead
    // and not delivered, so the next read starts right after the last byte delivered.
    void Flush() override;
    // Closes and puts the mirror in place of the target in one step; on failure the mirror is removed,
    // the target keeps its old contents and CFileException is thrown.
    void Close() override;

    // From now on blocks of nSizeKB x 1024 bytes are packed (bOn) or bytes pass plainly.
    virtual void SetCompression(bool bOn, UINT nSizeKB);
    // Buffers the bytes; a full buffer, or a call without bytes, writes what is buffered.
    virtual void WriteBuffered(const void* lpBuf, UINT nCount);

    bool m_bSaving = false;   // opened for a document save (create + read/write + exclusive)
    bool m_bCompress = false; // blocks are packed
    CString m_strMirror;      // the mirror's path; empty when the target is written directly
    uint8_t m_buf[131070];    // plain data: room for two blocks
    int m_nFill = 0;          // bytes held in m_buf
    int m_nPos = 0;           // read position in m_buf
    bool m_bEof = false;      // reading met the last block or the end of the file
    uint16_t m_nBlockSize;
    uint8_t m_packed[131070];         // the packed block being read

private:
    // Saving: blocks are packed on other threads while the archive goes on writing, and written in
    // order as they come back; the threads live from the first block to the end of the data.
    std::unique_ptr<CiBlockPacker> m_packer;
    // Reading: the blocks after the one being read are read ahead and unpacked on other threads.
    std::unique_ptr<CiBlockPacker> m_unpacker;
    std::vector<UINT> m_aheadBytes; // file bytes of each block read ahead and not taken, oldest first
    bool m_bAheadEnd = false;       // the blocks read ahead reach the last one
    void writeBlock(UINT n);
    void writePacked();
    void drainBlocks();
    void readAhead();
    void dropReadAhead();
    bool readBlock();
    void removeMirror();
};
