/*
 * Lists the X display's outputs and switches one output to another resolution, using a new
 * connection for each call. Both public functions read the screen's resources once and resolve
 * mode ids through ModeOf. A change runs in a fixed order: find the output and its CRTC, choose a
 * mode, enlarge the screen if needed, set the CRTC, then fit the screen. The server refuses a CRTC
 * that reaches outside the screen, which is why enlarging comes first and shrinking last. While a
 * change runs, protocol errors are gathered in a global counter, so two changes must not run at
 * once.
 */
#include "platform/display/displaymodes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The display of $DISPLAY, closed when it goes out of scope.
struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// An unset or empty DISPLAY gives a null handle without trying to connect.
DisplayHandle OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  return DisplayHandle(XOpenDisplay(name));
}

// Outputs and CRTCs came with RandR 1.2, so 1.1 is refused while 1.2 and 2.0 pass. The calls
// further on need this check to have succeeded.
bool HasRandr12(Display* display) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event, &error) || !XRRQueryVersion(display, &major, &minor)) return false;
  return major > 1 || (major == 1 && minor >= 2);
}

struct ResourcesFree {
  // The handles using these deleters have to go before the display does; declaring the display
  // first in each function ensures it, as locals are destroyed in reverse order.
  void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputFree {
  void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct CrtcFree {
  void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
using Resources = std::unique_ptr<XRRScreenResources, ResourcesFree>;
using OutputInfo = std::unique_ptr<XRROutputInfo, OutputFree>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, CrtcFree>;

// X protocol errors during a change are counted instead of ending the
// program (Xlib's default handler exits).
int g_xErrors = 0;
int CountXError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

// Looks the id up among the screen's modes, since outputs and CRTCs carry just ids. An unknown id
// gives a mode whose fields are all zero, which callers recognise by its id of 0.
DisplayModeInfo ModeOf(const XRRScreenResources& resources, RRMode id) {
  DisplayModeInfo mode;
  for (int i = 0; i < resources.nmode; ++i) {
    const XRRModeInfo& info = resources.modes[i];
    if (info.id != id) continue;
    mode.id = info.id;
    mode.width = info.width;
    mode.height = info.height;
    const double pixels = static_cast<double>(info.hTotal) * info.vTotal;
    // Pixel clock divided by the pixels of a whole frame, blanking included: 148500000 / (2200 *
    // 1125) is 60. Adding 0.5 rounds to the nearest, so 59.94 also becomes 60.
    if (pixels > 0) mode.refreshHz = static_cast<unsigned>(static_cast<double>(info.dotClock) / pixels + 0.5);
    break;
  }
  return mode;
}

}  // namespace

bool ReadDisplayOutputs(DisplayScreenInfo& screen) {
  // Cleared first, so a failed call leaves no outputs from an earlier one.
  screen = DisplayScreenInfo();
  DisplayHandle display = OpenDisplay();
  if (!display || !HasRandr12(display.get())) return false;
  Display* d = display.get();
  screen.depth = DefaultDepth(d, DefaultScreen(d));
  // The "Current" call returns what the server already knows and does not make it probe the
  // monitors, which can be slow.
  const Resources resources(XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d)));
  if (!resources) return false;
  for (int i = 0; i < resources->noutput; ++i) {
    const OutputInfo info(XRRGetOutputInfo(d, resources.get(), resources->outputs[i]));
    if (!info) continue;
    DisplayOutputInfo output;
    output.name.assign(info->name, static_cast<size_t>(info->nameLen));
    output.connected = info->connection == RR_Connected;
    if (info->crtc != 0) {
      const CrtcInfo crtc(XRRGetCrtcInfo(d, resources.get(), info->crtc));
      if (crtc && crtc->mode != 0) {
        output.active = true;
        output.current = ModeOf(*resources, crtc->mode);
      }
    }
    for (int m = 0; m < info->nmode; ++m) output.modes.push_back(ModeOf(*resources, info->modes[m]));
    // RandR puts an output's preferred modes at the front of its list, so the first one is
    // preferred whenever the count is above zero.
    output.preferred = info->npreferred > 0 ? ModeOf(*resources, info->modes[0]) : output.current;
    screen.outputs.push_back(std::move(output));
  }
  return true;
}

DisplayModeChange SetDisplayOutputResolution(const std::string& name, unsigned width, unsigned height) {
  DisplayHandle display = OpenDisplay();
  if (!display || !HasRandr12(display.get())) return DisplayModeChange::kNoDisplay;
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  const Resources resources(XRRGetScreenResourcesCurrent(d, root));
  if (!resources) return DisplayModeChange::kFailed;

  OutputInfo output;
  for (int i = 0; i < resources->noutput && !output; ++i) {
    OutputInfo info(XRRGetOutputInfo(d, resources.get(), resources->outputs[i]));
    if (info && name == std::string(info->name, static_cast<size_t>(info->nameLen))) {
      output = std::move(info);
    }
  }
  // An output without a CRTC shows no picture, so it is answered like an unknown name.
  if (!output || output->crtc == 0) return DisplayModeChange::kNoOutput;
  const CrtcInfo crtc(XRRGetCrtcInfo(d, resources.get(), output->crtc));
  if (!crtc || crtc->mode == 0) return DisplayModeChange::kNoOutput;

  const DisplayModeInfo current = ModeOf(*resources, crtc->mode);
  DisplayModeInfo chosen;
  for (int m = 0; m < output->nmode; ++m) {
    const DisplayModeInfo mode = ModeOf(*resources, output->modes[m]);
    if (mode.width != width || mode.height != height) continue;
    const bool keepsRate = mode.refreshHz == current.refreshHz;
    const bool chosenKeepsRate = chosen.id != 0 && chosen.refreshHz == current.refreshHz;
    // With 60 Hz running and modes of 75, 60 and 50 Hz, 75 is taken first, 60 replaces it for
    // keeping the rate, and 50 cannot displace that. With only 50 and 75 on offer, the faster 75
    // wins.
    if (chosen.id == 0 || (keepsRate && !chosenKeepsRate) || (!chosenKeepsRate && mode.refreshHz > chosen.refreshHz))
      chosen = mode;
  }
  if (chosen.id == 0) return DisplayModeChange::kNoMode;

  // The screen must hold every CRTC in use: this one with its new mode
  // (rotated by a quarter turn when the CRTC is), the others as they are.
  const bool sideways = (crtc->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
  // Asking for 1920 x 1080 on a CRTC at x = 1920, y = 0 that is turned by 90 degrees gives a right
  // edge of 3000 and a bottom edge of 1920.
  const int newRight = crtc->x + static_cast<int>(sideways ? height : width);
  const int newBottom = crtc->y + static_cast<int>(sideways ? width : height);
  int fitWidth = newRight, fitHeight = newBottom;
  for (int i = 0; i < resources->ncrtc; ++i) {
    if (resources->crtcs[i] == output->crtc) continue;
    const CrtcInfo other(XRRGetCrtcInfo(d, resources.get(), resources->crtcs[i]));
    if (!other || other->mode == 0) continue;
    // The size RandR reports for a CRTC already includes its rotation, so no swap is needed here.
    fitWidth = std::max(fitWidth, other->x + static_cast<int>(other->width));
    fitHeight = std::max(fitHeight, other->y + static_cast<int>(other->height));
  }
  const int screenNumber = DefaultScreen(d);
  const int screenWidth = DisplayWidth(d, screenNumber), screenHeight = DisplayHeight(d, screenNumber);
  const int widthMm = DisplayWidthMM(d, screenNumber), heightMm = DisplayHeightMM(d, screenNumber);

  g_xErrors = 0;
  // The error handler belongs to the whole process, so the previous one is kept and put back
  // before returning.
  XErrorHandler previous = XSetErrorHandler(CountXError);
  XSync(d, False);
  if (fitWidth > screenWidth || fitHeight > screenHeight) {
    // Neither side shrinks yet, because the old mode is still running and must stay covered. Going
    // from 1920 x 1080 to 1280 x 1440 alone on the screen passes through 1920 x 1440.
    XRRSetScreenSize(d, root, std::max(fitWidth, screenWidth), std::max(fitHeight, screenHeight), widthMm, heightMm);
    // Requests are buffered and their errors arrive later; the sync waits for the server, so the
    // counter is up to date when it is tested next.
    XSync(d, False);
  }
  // A failed enlargement skips the mode change. Otherwise position, rotation and outputs are
  // passed back as they were read, so the mode is all that changes.
  const Status status = g_xErrors != 0
                            ? static_cast<Status>(RRSetConfigFailed)
                            : XRRSetCrtcConfig(d, resources.get(), output->crtc, CurrentTime, crtc->x, crtc->y,
                                               chosen.id, crtc->rotation, crtc->outputs, crtc->noutput);
  XSync(d, False);
  const bool set = status == RRSetConfigSuccess && g_xErrors == 0;
  if (set && (fitWidth != screenWidth || fitHeight != screenHeight)) {
    XRRSetScreenSize(d, root, fitWidth, fitHeight, widthMm, heightMm);
    XSync(d, False);
  }
  XSetErrorHandler(previous);
  return set ? DisplayModeChange::kDone : DisplayModeChange::kFailed;
}
