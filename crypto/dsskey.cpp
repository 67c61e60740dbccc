#include "crypto/dsskey.h"

CDSSKey::CDSSKey() = default;
CDSSKey::~CDSSKey() = default;
int CDSSKey::ParsePublicBlob(int, const BYTE*, int, int*) { return 0; }
BOOL CDSSKey::CreateKey(const BYTE*, int, const BYTE*, int) { return FALSE; }
void CDSSKey::SetPublic(const CBignum& p, const CBignum& q, const CBignum& g, const CBignum& y) {
  m_p = p;
  m_q = q;
  m_g = g;
  m_y = y;
}
BOOL CDSSKey::SetPrivate(const CBignum&) { return FALSE; }
void CDSSKey::PublicBlob(CSecureBinData& buffer) const { buffer.Free(); }
void CDSSKey::PrivateBlob(CSecureBinData& buffer) const { buffer.Free(); }
std::string CDSSKey::FormatKey() const { return ""; }
BOOL CDSSKey::FromText(const char*) { return FALSE; }
std::string CDSSKey::Fingerprint(int) const { return ""; }
int CDSSKey::Sign(const BYTE*, int, CSecureBinData&) const { return 0; }
BOOL CDSSKey::VerifySig(const BYTE*, int, const BYTE*, int) const { return FALSE; }
int CDSSKey::Generate(int, CBignum::Progress, void*) { return 0; }
