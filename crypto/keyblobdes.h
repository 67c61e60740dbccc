// Triple DES in the forms of SSH-2 and of encrypted key files: outer-CBC EDE
// ("3des-cbc", "DES-EDE3-CBC") on a key set, and the one-shot key-blob
// operations with which SSH-1, OpenSSH and SSH.COM private keys are read and
// written.
#pragma once

#include "crypto/tripledes.h"

// C_i = E_k3(D_k2(E_k1(P_i ^ C_(i-1)))); C_0 is k1's encrypt chaining value,
// which holds the last cipher block afterwards. In place, whole blocks.
void TripleDesCbcEncrypt(TripleDesKeySet& set, BYTE* data, int length);
// P_i = D_k1(E_k2(D_k3(C_i))) ^ C_(i-1); C_0 is k1's decrypt chaining value.
void TripleDesCbcDecrypt(TripleDesKeySet& set, BYTE* data, int length);

// The SSH-1 private part: k1 = k3 = key[0..7], k2 = key[8..15], the
// three-pass construction with zero chaining values.
void TripleDesDecryptKeyBlobSSH1(const BYTE key[16], BYTE* data, int length);
void TripleDesEncryptKeyBlobSSH1(const BYTE key[16], BYTE* data, int length);
// Outer-CBC with a 24-byte key and an 8-byte IV.
void TripleDesDecryptKeyBlob(const BYTE key[24], const BYTE iv[8], BYTE* data, int length);
void TripleDesEncryptKeyBlob(const BYTE key[24], const BYTE iv[8], BYTE* data, int length);
