// The displays a Linux terminal reports through its xrandr output: each
// connected output with its resolutions and, per resolution, the refresh
// rates offered (whole hertz, multiples of 5 up to 95) with their preferred
// ('+') and current ('*') marks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commonlib/stringlist.h"

class CDynamicDisplay {
 public:
  class CDefinition {
   public:
    class CFrequence {
     public:
      // Recognises a rate token such as "59.94*+": true (and the fields
      // filled) when its number lies within 1 Hz of 5, 10, ... 95.
      bool ParseRate(std::string_view token);
      // "60 Hz", then " [+]" when preferred and " [*]" when current.
      std::string GetText() const;
      std::string Dump() const;

      std::string rate;
      bool preferred = false;
      bool current = false;
    };

    class CFrequences : public std::vector<CFrequence> {
     public:
      // Appends the rate unless one with the same text is there.
      void AddUnique(const CFrequence& frequence);
      bool HasCurrent() const;
    };

    CDefinition() = default;
    // From one mode line: the resolution and every recognised rate.
    explicit CDefinition(std::string_view modeLine);
    std::string Dump() const;

    std::string resolution;
    CFrequences frequences;
  };

  class CDefinitions : public std::vector<CDefinition> {
   public:
    // Drops the definitions that have no rate.
    void RemoveEmpty();
  };

  // The first rate over all definitions marked current (preferred); empty
  // when none is.
  std::string GetCurrentFrequency() const;
  std::string GetPreferredFrequency() const;

  std::string name;
  CDefinitions definitions;
};

class CDynamicDisplays : public std::vector<CDynamicDisplay> {
 public:
  // Appends one display per output that has mode lines. A display is stored
  // when the next line containing "connected" is met, so callers end the
  // lines with one ("FALSE-DISPLAY disconnected").
  void ParseXrandr(const CStringArray& lines);

  // The rates of that resolution on the first or second display; an empty
  // list when the display or the resolution is missing.
  const CDynamicDisplay::CDefinition::CFrequences& GetFirstDisplayFrequences(std::string_view resolution) const;
  const CDynamicDisplay::CDefinition::CFrequences& GetSecondDisplayFrequences(std::string_view resolution) const;

  std::string Dump() const;

 private:
  const CDynamicDisplay::CDefinition::CFrequences& GetFrequences(size_t display, std::string_view resolution) const;
};
