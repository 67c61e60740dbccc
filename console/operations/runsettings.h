// The user's settings that the terminal operations and the connections
// read, taken once at the start of every run: a window's (the main window,
// the window frame) and a batch command's alike, so that each connection
// to a terminal goes out with what the user configured, whichever road
// started it.
#pragma once

// ForceLoadTerminalConfigOnError into the operations' switch; the level of
// the fleet tree's logger from LogLevelHTTPClient (a level name, else its
// number; nothing when empty); in standalone mode the SSH and VNC proxies
// (LoadSSHAndVNCProxiesFromSettings). In client-server mode the terminals'
// proxies come from the fleet server's tree, and the user's proxy is the
// fleet server's (CFleetServer::LoadSessionSettings): until the tree gives
// them (never in a batch run), a connection to a terminal fails saying the
// proxy is not known rather than go out directly
// (SetSSHProxyFromServerUnknown).
void ApplyUserRunSettings(bool clientServer);
