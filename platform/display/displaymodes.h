// The X display's outputs and their modes through XRandR, and the change of
// an output's resolution. Each call opens the display that $DISPLAY names and
// closes it before it returns.
#pragma once

#include <string>
#include <vector>

struct DisplayModeInfo {
  unsigned long id = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned refreshHz = 0;  // rounded; 0 when the mode has no timings
};

struct DisplayOutputInfo {
  std::string name;
  bool connected = false;
  bool active = false;        // driven by a CRTC
  DisplayModeInfo current;    // the CRTC's mode; zero when not active
  DisplayModeInfo preferred;  // the output's preferred mode, else the current one
  std::vector<DisplayModeInfo> modes;
};

struct DisplayScreenInfo {
  int depth = 0;  // bits per pixel of the screen's root window
  std::vector<DisplayOutputInfo> outputs;
};

// The outputs of the default screen in XRandR's order; false when no display
// can be opened or it has no RandR 1.2.
bool ReadDisplayOutputs(DisplayScreenInfo& screen);

enum class DisplayModeChange { kDone, kNoDisplay, kNoOutput, kNoMode, kFailed };

// Sets an active output's CRTC to one of the output's own modes of that
// width and height: the one with the current refresh rate when there is one,
// else the fastest. The screen grows first when the mode does not fit it,
// and afterwards fits the CRTCs in use.
DisplayModeChange SetDisplayOutputResolution(const std::string& output, unsigned width, unsigned height);
