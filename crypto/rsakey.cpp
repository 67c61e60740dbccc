#include "crypto/rsakey.h"

CRSAKey::CRSAKey() = default;
CRSAKey::~CRSAKey() = default;
int CRSAKey::ParsePublicBlob(int, const BYTE*, int, int*) { return 0; }
BOOL CRSAKey::CreateKey(const BYTE*, int, const BYTE*, int) { return FALSE; }
int CRSAKey::ParseSSH1Key(const BYTE*, int, const BYTE**, int) { return 0; }
int CRSAKey::ReadSSH1PrivateExponent(const BYTE*, int) { return 0; }
int CRSAKey::ReadSSH1P(const BYTE*, int) { return 0; }
int CRSAKey::ReadSSH1Q(const BYTE*, int) { return 0; }
int CRSAKey::ReadSSH1Iqmp(const BYTE*, int) { return 0; }
void CRSAKey::SetPublic(const CBignum& e, const CBignum& n) {
  m_e = e;
  m_n = n;
}
BOOL CRSAKey::SetPrivate(const CBignum&, const CBignum&, const CBignum&, const CBignum&) { return FALSE; }
void CRSAKey::PublicBlob(CSecureBinData& buffer) const { buffer.Free(); }
void CRSAKey::PrivateBlob(CSecureBinData& buffer) const { buffer.Free(); }
std::string CRSAKey::FormatKey() const { return ""; }
BOOL CRSAKey::FromText(const char*) { return FALSE; }
std::string CRSAKey::Fingerprint(int, int) const { return ""; }
int CRSAKey::Sign(const BYTE*, int, CSecureBinData&) const { return 0; }
BOOL CRSAKey::VerifySig(const BYTE*, int, const BYTE*, int) const { return FALSE; }
BOOL CRSAKey::Encrypt(BYTE*, int) const { return FALSE; }
void CRSAKey::PrivateOp(const CBignum&, CBignum& output) const { output = Zero; }
BOOL CRSAKey::VerifyKey() const { return FALSE; }
BOOL CRSAKey::Generate(int, CBignum::Progress, void*) { return FALSE; }
