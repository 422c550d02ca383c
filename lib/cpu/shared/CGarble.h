// CGarble: hides short stored values with the RC4 stream cipher of the platform's cryptographic
// provider, keyed by the MD5 hash of a key text. The same object enciphers and deciphers.
#pragma once

#include "kvshared.h"
#include "kvafx.h"
#include <wincrypt.h>

enum CGarbleMode {
    CGarbleEncipher = 0,
    CGarbleDecipher = 1,
};

class KVSHARED_API CGarble {
public:
    CGarble();
    CGarble(const CGarble& other);
    CGarble& operator=(const CGarble& other);
    virtual ~CGarble();

    // Each setter clears the output of the last Garble.
    void SetInput(const CStringA& input);
    void SetKey(const CStringA& key);
    void SetMode(CGarbleMode mode);
    // Transforms the input into the output; 1 on success, 0 on any failure (the output then holds
    // what was produced before the failing step).
    int Garble();
    // Copies the output's bytes (zeros included) into *output.
    void GetOutput(CStringA* output) const;

    // The system's key text for stored values (account record, remembered credentials, packages):
    // the value "KvGarbleKey" of the profile section "DxSettings"; written with the built-in default
    // on first use.
    static CStringA SystemKey();

private:
    int m_nBlockSize;
    ALG_ID m_algHash;
    ALG_ID m_algCipher;
    CStringA m_sInput;
    CStringA m_sKey;
    CStringA m_sOutput;
    CGarbleMode m_eMode;
};
