// What the last load of the standalone fleet tree read of the fleet map,
// and whether the tree may be saved over it. A save writes the tree as the
// whole map: a tree loaded from a map read only in part (the store failed
// half way through its walk, a terminal's key could not be read) lacks what
// was not read, and a save would drop that from the map. Such a save is
// refused, and the map stays as it was.
#pragma once

#include <string>
#include <vector>

class CFleetMapReadState {
 public:
  // The walk of the map stopped: `reason` is the text that says so with the
  // store's reason ("The fleet map cannot be read: ...").
  void WalkStopped(const std::string& reason);
  // The terminal key at `keyPath` (its group's path and its MAC address,
  // joined by "\") was not read; `why` (may be empty) says why.
  void TerminalNotRead(const std::string& keyPath, const std::string& why);

  bool ReadWhole() const { return m_missed.empty(); }
  // Empty when the tree may be saved over the map; else why the save is
  // refused, in the interface language: the map was read only in part, the
  // first thing that was not read, and how many more there were.
  std::string SaveRefusal() const;

 private:
  struct Missed {
    bool terminal;     // a terminal key, else the walk
    std::string text;  // the key's path, or the walk's reason
    std::string why;
  };
  std::vector<Missed> m_missed;  // in the order of the walk
};
