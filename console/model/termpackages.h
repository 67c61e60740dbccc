// The packages of a Linux terminal: one record per package the terminal
// stores, runs or is asked to load, the KEY=value information block the
// terminal prints for a package file, and the fixed header of a TPK file.
#pragma once

#include <string>
#include <vector>

#include "commonlib/stringlist.h"

class CTermPackage {
 public:
  CTermPackage() = default;
  // A record named by the configuration: the rest empty.
  CTermPackage(const std::string& packageName, int preloaded, int loaded);
  // A record from an information block (see ParseInfo).
  explicit CTermPackage(const CStringArray& info);

  void Set(const std::string& packageName, const std::string& tpkv, unsigned version, const std::string& encrypted,
           const std::string& pkg, const std::string& author, const std::string& infos, const std::string& md5sum,
           const std::string& fileName, int infosLoaded, int inDatabase, int preloaded, int loaded, int started);
  void GetInfo(std::string& pkg, std::string& author, std::string& infos, unsigned& version) const;
  // Line 1 the file name, then KEY=value lines (TPKV, VERSION, ENCRYPTED,
  // PKG, AUTHOR, INFOS, MD5SUM; others ignored). False for an empty block.
  bool ParseInfo(const CStringArray& info);

  // Fills the record from a TPK file (ReadTPKHeader): the header's name as
  // package name and PKG, its package version, author and description, the
  // file's MD5 and the path as file name; TPKV, ENCRYPTED and the flags
  // empty. 0 with the error text when the header cannot be read.
  int LoadFromTPKFile(const std::string& path, std::string* errorText);
  // Package name, TPKV (VERSION its integer value) and MD5SUM.
  void SetNameVersionMD5(const std::string& packageName, const std::string& tpkv, const std::string& md5sum);
  // Package name and TPKV.
  void SetNameVersion(const std::string& packageName, const std::string& tpkv);
  // "name,version": package name and TPKV (no ',': the name alone).
  void SetNameVersion(const std::string& nameCommaVersion);

  std::string m_fileName;
  std::string m_packageName;
  std::string m_tpkv;
  std::string m_encrypted;
  std::string m_pkg;
  std::string m_author;
  std::string m_infos;
  std::string m_md5sum;
  unsigned m_version = 0;
  int m_infosLoaded = 0;  // an information block was parsed
  int m_inDatabase = 0;   // listed by the terminal's package database
  int m_preloaded = 0;    // a word of basic/preloadpkg
  int m_loaded = 0;       // a word of basic/morepkg
  int m_started = 0;      // its folder exists under /pkg on the terminal
};

class CTermPackages : public std::vector<CTermPackage> {
 public:
  // The first record whose package name equals `name` exactly, or null.
  CTermPackage* FindByName(const std::string& name);
  const CTermPackage* FindByName(const std::string& name) const;
  // For each name in order, appends to `destination` every record of this
  // list whose package name equals it exactly (a name listed twice brings
  // its records twice).
  void AppendByNames(CTermPackages& destination, const CStringArray& names) const;
};

// The file name up to its first '.' (the whole name without one).
std::string PackageNameFromFileName(const std::string& fileName);

// Reads the 92-byte header of a TPK file and the MD5 of the whole file. 1 on
// success; 0 with the error text ("Unable to open TPK file '%s' (%s)", "Bad
// header size", "Unrecognised archive header", "Unable to read header").
int ReadTPKHeader(std::string* errorText, const std::string& path, std::string& packageName, std::string& author,
                  std::string& description, unsigned& packageVersion, unsigned& archiveVersion, std::string& md5);
