#include "crypto/rsacert.h"

const char* CertTypeName(DWORD type) {
  switch (type) {
    case 1: return "Cert. type User";
    case 2: return "Cert. type Host";
    default: return "[Unknown cert. type]";
  }
}

CRSACert::CRSACert() = default;
CRSACert::~CRSACert() = default;
BOOL CRSACert::Parse(const BYTE*, int) { return FALSE; }
int CRSACert::ParseBody(const BYTE*, int, int) { return 0; }
