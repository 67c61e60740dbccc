// Folders and programs a test suite needs (the source tree, the stand-in
// peers, its output folder, helper programs of the build). The build writes
// each one beside the test program (<program>.paths/<NAME>) instead of into
// its compile line, so that two checkouts of one commit compile the same
// command lines and share the compiler cache. Each name is a macro that
// reads the value once: HARBIX_SOURCE_DIR is TestPath("HARBIX_SOURCE_DIR").
#pragma once

// Each test file keeps its own names (helpers, fixtures, constants, its
// anonymous namespace) inside `namespace HARBIX_TEST_FILE { ... }`. The
// test programs compile their files several to a unit, and there the
// build gives every file a namespace name of its own, so that two files'
// helpers of one name neither clash nor overload each other. A file
// compiled alone gets this name.
#ifndef HARBIX_TEST_FILE
#define HARBIX_TEST_FILE harbix_test_file
#endif

namespace harbix_test {

// The value the build wrote for `name`; ends the program with a message
// naming the missing file when there is none (a suite started outside its
// build folder).
const char* TestPath(const char* name);

}  // namespace harbix_test
