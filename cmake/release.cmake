# SPDX-License-Identifier: MIT
# What a release adds to the build: Debian's hardening flags, build paths kept
# out of the objects, the manual page, the version resource and manifest of
# dorvane.exe, and the `packages` target that makes the release artifacts.

option(DORVANE_HARDEN "Build with Debian's hardening flags (hardening=+all)" OFF)

# The source and build directories stay out of the objects (debug information,
# file symbols), so that builds in different directories give the same bytes.
foreach(target ${DORVANE_PRODUCT_TARGETS})
  target_compile_options(${target} PRIVATE
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
endforeach()

# The flags `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives on
# amd64, stated here so that every host builds the same binary. They are ELF
# flags; dorvane.exe keeps the linker's defaults (high-entropy ASLR, DEP).
if(DORVANE_HARDEN AND NOT WIN32)
  include(CheckPIESupported)
  include(CheckCXXCompilerFlag)
  check_pie_supported(LANGUAGES CXX)
  set(hardening -fstack-protector-strong -Wformat -Werror=format-security
    -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  check_cxx_compiler_flag(-fcf-protection DORVANE_HAS_CF_PROTECTION)
  if(DORVANE_HAS_CF_PROTECTION)
    list(APPEND hardening -fcf-protection)
  endif()
  foreach(target ${DORVANE_PRODUCT_TARGETS})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE ${hardening})
  endforeach()
  target_link_options(dorvane PRIVATE LINKER:-z,relro LINKER:-z,now)
endif()

if(WIN32)
  # What Explorer shows in the file's Properties, and the manifest: run as
  # the invoking user, on the Windows versions it names.
  enable_language(RC)
  set(DORVANE_MANIFEST ${CMAKE_BINARY_DIR}/dorvane.exe.manifest)
  configure_file(packaging/windows/dorvane.exe.manifest.in ${DORVANE_MANIFEST} @ONLY)
  configure_file(packaging/windows/dorvane.rc.in ${CMAKE_BINARY_DIR}/dorvane.rc @ONLY)
  target_sources(dorvane PRIVATE ${CMAKE_BINARY_DIR}/dorvane.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/dorvane.rc PROPERTIES OBJECT_DEPENDS ${DORVANE_MANIFEST})
  # No link time in the PE header: the same sources give the same .exe. It is
  # stripped here, by the linker: strip afterwards would stamp the time again.
  target_link_options(dorvane PRIVATE LINKER:--no-insert-timestamp $<$<CONFIG:Release>:LINKER:--strip-all>)

  add_custom_target(packages
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-windows-zip ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
    COMMAND sh -c "sha256sum dorvane-${PROJECT_VERSION}-win64.zip >SHA256SUMS"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS dorvane
    COMMENT "Making dorvane-${PROJECT_VERSION}-win64.zip"
    VERBATIM)
else()
  configure_file(man/dorvane.1 ${CMAKE_BINARY_DIR}/man/dorvane.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/dorvane.1 DESTINATION share/man/man1)

  add_custom_target(packages
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-deb ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-source-tarball ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
    COMMAND sh -c "sha256sum dorvane_${PROJECT_VERSION}_*.deb dorvane-${PROJECT_VERSION}.tar.gz >SHA256SUMS"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS dorvane
    COMMENT "Making the Debian package and the source tarball"
    VERBATIM)
endif()
