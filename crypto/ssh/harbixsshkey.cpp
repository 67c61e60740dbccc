/*
 * Learns what the console needs to know about an SSH key file by running an external tool on it.
 * LoadKeyFile drives the work: ExtractPublicKey runs the tool, ReadPublicKeyToolOutput picks the
 * public key line out of the file it wrote, and the line is then split into algorithm and key
 * value before the private key is converted. ReadPrivateKeyText depends on that conversion and
 * yields a placeholder text until a load has succeeded. The tool's path is shared by the whole
 * process under a mutex.
 */
#include "crypto/ssh/harbixsshkey.h"

#include <fstream>
#include <mutex>

#include "commonlib/base/errortext.h"
#include "commonlib/base/md5.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/process.h"
#include "commonlib/stringlist.h"
#include "commonlib/workdir.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"

namespace {

CLogger* KeyLogger() {
  static CLogger* logger = g_LogFactory.GetLogger("net.trevalo.Harbix.HarbixSSHKey");
  return logger;
}

std::mutex g_toolMutex;
std::string g_toolPath;  // guarded by g_toolMutex

// Reads lines as the text-file class does: at most `limit` - 1 characters a
// piece, the line feed cut and a carriage return dropped.
bool ReadLines(const std::string& path, size_t limit, std::vector<std::string>* lines) {
  // A limit below 2 is not allowed: with 1 the piece loop would step by 0 and never end.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The piece loop adds nothing for an empty line, so it is stored here. For a limit of 4096, a
    // line of 5000 characters becomes pieces of 4095 and 905.
    if (line.empty()) lines->push_back(line);
    for (size_t at = 0; at < line.size(); at += limit - 1) lines->push_back(line.substr(at, limit - 1));
  }
  return true;
}

}  // namespace

void SetPublicKeyToolPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_toolMutex);
  g_toolPath = path;
}

std::string GetPublicKeyToolPathInUse() {
  std::lock_guard<std::mutex> lock(g_toolMutex);
  return g_toolPath.empty() ? GetPubKeyToolPath() : g_toolPath;
}

int ExtractPublicKey(const std::string& keyFile, const std::string&, std::string* publicKeyLine, std::string* error) {
  std::string output = MakePath(GetWorkDir(), GetPathPart(keyFile, PATHPART_NAME), "txt");
  std::string tool = GetPublicKeyToolPathInUse();
  // Each argument in double quotes; the line is split back into an argument
  // vector (no shell). A path with a quote in it cannot be passed whole.
  for (const std::string* part : std::initializer_list<const std::string*>{&tool, &keyFile, &output}) {
    if (part->find('"') != std::string::npos) {
      if (error) *error = StrFormat("Unable to get public key from '%s'", keyFile.c_str());
      return 0;
    }
  }
  std::string commandLine = "\"" + tool + "\" \"" + keyFile + "\" \"" + output + "\"";
  CLogger* log = KeyLogger();
  if (log) log->InfoFormat("Extracting public key from '%s' in '%s'...", keyFile.c_str(), output.c_str());
  // Starts as a nonzero value, so the run counts as failed unless a zero exit code is stored here.
  DWORD exitCode = 0xFFFF;
  std::string temp = GetEnvVar("TEMP");
  // What the tool says goes with the error, not to the console's stderr.
  std::string messages;
  if (!RunCommandLine(commandLine, temp.empty() ? nullptr : temp.c_str(), TRUE, SW_HIDE, &exitCode, &messages)) {
    if (error) *error = StrFormat("Unable to execute '%s' (%s)", commandLine.c_str(), GetLastErrorText());
    return 0;
  }
  if (exitCode != 0) {
    if (error) *error = WithToolMessages(StrFormat("Unable to get public key from '%s'", keyFile.c_str()), messages);
    return 0;
  }
  if (!messages.empty() && log) log->InfoFormat("The public-key tool said: %s", messages.c_str());
  return ReadPublicKeyToolOutput(output, publicKeyLine, error);
}

int ReadPublicKeyToolOutput(const std::string& output, std::string* publicKeyLine, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(output, 8192, &lines)) {
    // Has to come before GetLastErrorText, which would otherwise not describe the failed open.
    SetLastErrorFromErrno(true);
    if (error) *error = StrFormat("Unable to open output key file '%s' (%s)", output.c_str(), GetLastErrorText());
    return 0;
  }
  std::string found;
  for (const std::string& line : lines) {
    CStringArraySplit fields(line, '|');
    // Later matches overwrite earlier ones, even with an empty field, which then ends in the error
    // below. A line "publickey|ssh-rsa AAAA" yields "ssh-rsa AAAA".
    if (fields.GetSize() >= 2 && fields.GetAt(0) == "publickey") found = fields.GetAt(1);
  }
  if (found.empty()) {
    if (error) *error = StrFormat("Unable to get pubkey string in '%s'", output.c_str());
    return 0;
  }
  if (publicKeyLine) *publicKeyLine = found;
  return 1;
}

CHarbixSSHKey::CHarbixSSHKey(int id) : m_id(id) { KeyLogger(); }

int CHarbixSSHKey::LoadKeyFile(const std::string& privateKeyFile, const std::string& ignored, std::string* error) {
  // The members are filled step by step, so only a return of 1 means that they all belong to this
  // key file.
  m_privateKeyFile = privateKeyFile;
  if (!ExtractPublicKey(privateKeyFile, ignored, &m_publicKeyLine, error)) return 0;
  CStringArraySplit words(m_publicKeyLine, ' ');
  // Repeated blanks give empty words; dropping them keeps the algorithm at index 0 and the key
  // value at index 1.
  std::vector<std::string> kept;
  for (int i = 0; i < words.GetSize(); ++i)
    if (!words.GetAt(i).empty()) kept.push_back(words.GetAt(i));
  if (kept.size() < 2) {
    if (error) *error = "Unable to determine key value. bad format";
    return 0;
  }
  m_algorithm = kept[0];
  // The digest is taken over the key word as text, not over its decoded bytes.
  MD5HexOfString(kept[1].c_str(), m_keyMD5);
  // Conversion works on a copy, so a failure leaves the earlier converted path in place.
  std::string converted = m_convertedKeyFile;
  if (!ConvertPpkKeyFile(m_privateKeyFile, converted, error)) {
    if (error && error->empty())
      *error = StrFormat("Unable to convert '%s' (not a .ppk key file)", m_privateKeyFile.c_str());
    return 0;
  }
  m_convertedKeyFile = converted;
  return 1;
}

int CHarbixSSHKey::IsEd25519OrEcdsa() const {
  // Names are compared whole, so "ecdsa-sha2-nistp384" gives 0.
  return (m_algorithm == "ssh-ed25519" || m_algorithm == "ecdsa-sha2-nistp256") ? 1 : 0;
}

void CHarbixSSHKey::ReadPrivateKeyText(std::string& text) const {
  std::vector<std::string> lines;
  if (m_convertedKeyFile.empty() || !ReadLines(m_convertedKeyFile, 4096, &lines)) {
    text = "[Unable to read private key file]";
    return;
  }
  text.clear();
  // ReadLines cuts long lines, so one of 4096 characters or more comes back with extra line feeds.
  for (const std::string& line : lines) text += line + "\n";
}
