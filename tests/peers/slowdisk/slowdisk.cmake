# The slow disk stand-in (a FUSE file system, see slowdisk.c), built for the
# imager tests and for the drive-listing benchmark; the target is `slowdisk`.
if(NOT TARGET slowdisk)
  pkg_check_modules(FUSE3 REQUIRED IMPORTED_TARGET fuse3)
  add_executable(slowdisk ${CMAKE_CURRENT_LIST_DIR}/slowdisk.c)
  target_link_libraries(slowdisk PRIVATE PkgConfig::FUSE3 Threads::Threads)
  # A helper process, not code under test: no sanitizer runtime in it.
  target_compile_options(slowdisk PRIVATE -fno-sanitize=all)
  target_link_options(slowdisk PRIVATE -fno-sanitize=all)
endif()
