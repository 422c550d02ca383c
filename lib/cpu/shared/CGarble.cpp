// CGarble.
#include "CGarble.h"
#include <vector>

namespace {
// Section under the current user's hive where SystemKey keeps its value. SystemKey reads through
// the narrow registry call and writes through the wide one, so the path and value name stand there
// a second time as narrow literals; the two spellings must stay equal.
const wchar_t kProfileKey[] = L"Software\\tarnwick\\korvane\\3.2\\DxSettings";
const wchar_t kKeyValue[] = L"KvGarbleKey";
const char kDefaultKey[] = "TKV";
} // namespace

CGarble::CGarble()
    : m_nBlockSize(8), m_algHash(CALG_MD5), m_algCipher(CALG_RC4), m_eMode(CGarbleEncipher)
{
}

CGarble::CGarble(const CGarble& other) = default;
CGarble& CGarble::operator=(const CGarble& other) = default;
CGarble::~CGarble() = default;

void CGarble::SetInput(const CStringA& input)
{
    m_sInput = input;
    m_sOutput.Empty();
}

void CGarble::SetKey(const CStringA& key)
{
    m_sKey = key;
    m_sOutput.Empty();
}

void CGarble::SetMode(CGarbleMode mode)
{
    m_eMode = mode;
    m_sOutput.Empty();
}

// The key is derived afresh on every call, so the RC4 stream starts from its beginning each time;
// that is why a second run in the other mode, with the same key text, restores the input.
int CGarble::Garble()
{
    m_sOutput.Empty();
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    HCRYPTKEY key = 0;
    // The chain stops at the first failure and leaves later handles 0, which the releases below
    // test.
    bool ok = CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
              CryptCreateHash(provider, m_algHash, 0, 0, &hash) &&
              CryptHashData(hash, reinterpret_cast<const BYTE*>(m_sKey.GetString()), m_sKey.GetLength(), 0) &&
              CryptDeriveKey(provider, m_algCipher, hash, 0, &key);
    if (ok) {
        int block = m_nBlockSize > 0 ? m_nBlockSize : 1;
        // Largest multiple of the block size within 1000: 1000 for block 8, 994 for block 7. An
        // input of 2500 bytes goes through as 1000, 1000 and 500.
        int chunk = 1000 - 1000 % block;
        bool encipher = m_eMode == CGarbleEncipher;
        // A block cipher can pad the last chunk while enciphering, hence one spare block.
        std::vector<BYTE> work(chunk + (encipher && block > 1 ? block : 0));
        int total = m_sInput.GetLength();
        const BYTE* input = reinterpret_cast<const BYTE*>(m_sInput.GetString());
        // An empty input still makes one pass, with n 0 and final set.
        for (int at = 0; ok && (at < total || (total == 0 && at == 0)); at += chunk) {
            DWORD n = static_cast<DWORD>(total - at < chunk ? total - at : chunk);
            BOOL final = at + chunk >= total;
            memcpy(work.data(), input + at, n);
            if (encipher)
                ok = CryptEncrypt(key, 0, final, 0, work.data(), &n, static_cast<DWORD>(work.size()));
            else
                ok = CryptDecrypt(key, 0, final, 0, work.data(), &n);
            if (ok && n)
                m_sOutput += CStringA(reinterpret_cast<const char*>(work.data()), static_cast<int>(n));
            if (total == 0)
                break;
        }
    }
    // Key and hash belong to the provider, so they go first. A failed release also turns the
    // result to 0.
    if (key && !CryptDestroyKey(key))
        ok = false;
    if (hash && !CryptDestroyHash(hash))
        ok = false;
    if (provider && !CryptReleaseContext(provider, 0))
        ok = false;
    return ok ? 1 : 0;
}

void CGarble::GetOutput(CStringA* output) const
{
    if (output)
        *output = m_sOutput;
}

CStringA CGarble::SystemKey()
{
    char value[64] = {};
    // One byte less than the buffer, so the text stays terminated.
    DWORD size = sizeof value - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\tarnwick\\korvane\\3.2\\DxSettings", "KvGarbleKey",
                     RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS && value[0])
        return CStringA(value);
    RegSetKeyValueW(HKEY_CURRENT_USER, kProfileKey, kKeyValue, REG_SZ, L"TKV", sizeof(L"TKV"));
    return CStringA(kDefaultKey);
}
