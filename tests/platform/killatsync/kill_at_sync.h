// With HARBIX_TEST_KILL_AT_SYNC=N, a test program that links kill_at_sync.cpp
// kills itself (SIGKILL) at its N-th counted call of fsync or fdatasync,
// before that call: the writes made so far stay in the files as a crash at
// that moment leaves them. The calls are taken from SQLite by defining them
// in the program (its own definitions come first for the libraries it
// loads).
#pragma once

// Whether the calls are counted (from the start, unless the program says
// otherwise).
void CountSyncs(bool counting);
