// The logging configuration texts (the log4cpp-style XML of the programs and
// of the user's file): read into the reader's records, a second text merged
// over the first (the input cut at its first NUL byte), the report written,
// and the records looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commonlib/logconfig.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string first = input.substr(0, cut);
  const std::string second = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  CLogConfigurationReader reader;
  (void)reader.LoadStream(first.c_str());
  if (!second.empty()) (void)reader.LoadStream(second.c_str());
  std::string report;
  reader.BuildReport(report);
  for (int i = 0; i < reader.GetLoggerConfigurationCount(); ++i) (void)reader.GetLoggerConfiguration(i);
  for (int i = 0; i < reader.GetAppenderConfigurationCount(); ++i) (void)reader.GetAppenderConfiguration(i);
  (void)reader.FindLoggerConfiguration("root");
  (void)reader.FindAppenderConfiguration("A");

  CLogConfigurationReader other;
  (void)other.LoadStream(second.c_str());
  reader.MergeFrom(other);
  reader.BuildReport(report);
  return 0;
}
