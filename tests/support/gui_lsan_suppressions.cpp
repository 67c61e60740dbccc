// Linked into every GUI test program (harbix_add_test_suite ... GUI).
// The toolkit's own libraries keep caches for the life of the process; only
// our code is checked for leaks.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libgio-2.0\nleak:libgtk-3\n"
         "leak:libgdk-3\nleak:libpango\nleak:libcairo\nleak:libdbus-1\nleak:libX11\nleak:libatk\n"
         "leak:libharfbuzz\nleak:libgdk_pixbuf\nleak:libEGL\nleak:libGLX\nleak:libepoxy\n";
}
