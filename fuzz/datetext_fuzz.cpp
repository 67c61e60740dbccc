// Feeds arbitrary bytes to the date-time text parser and the pattern
// formatter, then formats the value in every mode.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commonlib/datetimeex.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CDateTimeEx value(text);
  for (unsigned mode = 0; mode <= 54; ++mode) {
    if (mode == 13) continue;  // reads the clock
    (void)value.Format(mode, "+", DateLocale::English);
    (void)value.Format(mode, "+", DateLocale::French);
  }
  (void)value.FormatPattern(text, DateLocale::French);
  (void)value.GetSecondsSince1970();
  value.AddSeconds(static_cast<int>(size));
  (void)value.IsMaxValue();
  return 0;
}
