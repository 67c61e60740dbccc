/*
 * Describes the machine by asking uname, gethostname and sysconf, and turns the answers into the
 * Windows-style numbers and names that the report prints. The kernel's machine word is first
 * mapped to an architecture and a processor number, and those two numbers then select the texts
 * through the name functions. The domain name comes from the environment first and the registry
 * second. No state is kept, so each report asks the system afresh.
 */
#include "commonlib/sysinfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/registry.h"
#include "platform/winerror.h"

namespace {

struct MachineInfo {
  int architecture = -1;  // Windows processor architecture number
  DWORD processorType = 0;
};

// The numbers given here must match the cases of GetProcessorArchitectureName and
// GetProcessorTypeName: "i686" gives 0 and 586, printed as "x86" and "Pentium". Any other machine
// word, such as "aarch64", keeps -1 and 0, which both name functions answer with their unknown
// texts.
MachineInfo MachineOf(const char* machine) {
  if (std::strcmp(machine, "x86_64") == 0) return {9, 8664};
  if (std::strcmp(machine, "i386") == 0 || std::strcmp(machine, "i686") == 0) return {0, 586};
  if (std::strcmp(machine, "ia64") == 0) return {6, 2200};
  return {};
}

void KernelVersion(DWORD* major, DWORD* minor, DWORD* build) {
  *major = *minor = *build = 0;
  utsname u;
  if (uname(&u) != 0) return;
  unsigned a = 0, b = 0, c = 0;
  // Scanning stops at the first character that does not fit, and parts not reached stay 0:
  // "6.8.4-45-generic" gives 6, 8 and 4, while "5.15-rc1" gives 5, 15 and 0.
  std::sscanf(u.release, "%u.%u.%u", &a, &b, &c);
  *major = a;
  *minor = b;
  *build = c;
}

}  // namespace

std::string GetComputerNameText() {
  char host[256] = {};
  // The last byte is withheld from the call so that a cut name still ends in a zero.
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

const char* GetBuildKind() { return "64Bits/MBCS"; }

const char* GetProductTypeName(int productType) {
  switch (productType) {
    case 1: return "Windows NT workstation";
    case 2: return "Domain controller";
    case 3: return "Windows NT server";
    default: return "[Unable to determine product type]";
  }
}

const char* GetProcessorArchitectureName(int architecture) {
  switch (architecture) {
    case 0: return "x86";
    case 6: return "Intel Itanium Processor Family (IPF)";
    case 9: return "x64 (AMD or Intel)";
    default: return "[Unknown processor architecture]";
  }
}

const char* GetProcessorTypeName(DWORD processorType) {
  switch (processorType) {
    case 386: return "386";
    case 486: return "486";
    case 586: return "Pentium";
    case 2200: return "IA64";
    case 8664: return "AMD_X8664";
    default: return "[Unknown processor type]";
  }
}

std::string GetSystemInfoReport() {
  utsname u;
  if (uname(&u) != 0) return "[Unable to get version infos]";
  DWORD major, minor, build;
  KernelVersion(&major, &minor, &build);
  MachineInfo m = MachineOf(u.machine);
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  std::string r;
  r += StrFormat("-- Compilation: %s\n", GetBuildKind());
  r += "-- OS Version and revision:\n";
  r += StrFormat("Version      : %u.%u (Build %u %s)\n", major, minor, build, u.version);
  r += StrFormat("Product type : %s %s\n", u.sysname, u.release);
  r += StrFormat("Platform ID  : %u\n", 0u);
  r += StrFormat("-- %s\n", "System infos:");
  r += StrFormat("Num processors         : %ld\n", processors);
  r += StrFormat("Processor identifier   : %s\n", GetEnvVar("PROCESSOR_IDENTIFIER").c_str());
  r += StrFormat("Processor architecture : %s\n", GetProcessorArchitectureName(m.architecture));
  r += StrFormat("Processor type         : %s\n", GetProcessorTypeName(m.processorType));
  r += StrFormat("Running on Wow64 system: %s\n", "No");
  return r;
}

std::string GetComputerDomainName() {
  std::string domain = GetEnvVar("USERDOMAIN");
  if (!domain.empty()) return domain;
  CRegistry reg(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", nullptr, KEY_READ);
  char buf[50] = {};
  if (reg.Open(FALSE) && reg.QueryValue("CachePrimaryDomain", buf, sizeof buf)) return buf;
  return {};
}
