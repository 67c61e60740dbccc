// Writing to a peer that is gone (a socket the other side closed, a pipe to
// a helper program that ended) must fail with EPIPE, which the writer
// reports as an error, and never end the program. Every program of the
// project calls IgnoreBrokenPipeSignal once at start.
#pragma once

// Makes SIGPIPE harmless for this process: a write to a broken pipe or
// socket fails with EPIPE instead. The signal is caught by a handler that
// does nothing rather than set to SIG_IGN, so the programs this process
// starts begin with the default action as usual (an ignored signal would be
// passed on through exec). Safe to call more than once.
void IgnoreBrokenPipeSignal();
