# SPDX-License-Identifier: MIT
# What a release adds to the build: hardening flags, build paths kept out of
# the objects, the manual page, the version resource and manifest of
# dorvane.exe, and the `packages` target that makes the release artifacts.

option(DORVANE_HARDEN "Build with the release's hardening flags" OFF)

# The release's version and time are its entry in debian/changelog, which the
# source tarball carries: that entry must name project()'s version, and its
# date is the time of every file in the artifacts (SOURCE_DATE_EPOCH, unless
# set), so that the tarball rebuilds them without git.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog)
find_program(DORVANE_PARSECHANGELOG dpkg-parsechangelog)
if(DORVANE_PARSECHANGELOG)
  foreach(field Version Timestamp)
    execute_process(COMMAND ${DORVANE_PARSECHANGELOG} -l ${CMAKE_SOURCE_DIR}/debian/changelog -S ${field}
      OUTPUT_VARIABLE changelog_${field} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  if(NOT changelog_Version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "debian/changelog's latest entry is ${changelog_Version}, project() says "
      "${PROJECT_VERSION}: give the release its entry (dch -v ${PROJECT_VERSION})")
  endif()
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(DORVANE_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  if(NOT DORVANE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${DORVANE_SOURCE_DATE_EPOCH}': it must be a time in seconds since 1970")
  endif()
else()
  set(DORVANE_SOURCE_DATE_EPOCH ${changelog_Timestamp})
endif()
# The artifact scripts take the time from the environment. Each artifact, and
# the list of their checksums, is written whole or not at all: a failed step
# leaves none, never a partial one.
set(with_release_time ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${DORVANE_SOURCE_DATE_EPOCH})
set(write_checksums sh -c [[sha256sum "$@" >"$0.part" && mv "$0.part" "$0"]])

# The source and build directories stay out of the objects (debug information,
# file symbols), so that builds in different directories give the same bytes.
foreach(target ${DORVANE_PRODUCT_TARGETS})
  target_compile_options(${target} PRIVATE
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
endforeach()

# The flags `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives,
# stated here so that every host builds the same binary, and the processor's
# control flow protection, which Debian 12's dpkg-buildflags leaves out:
# -fcf-protection on x86-64, -mbranch-protection=standard on arm64.
# dorvane.exe gets the stack protector and fortified calls too, from
# mingw-w64's libssp linked statically; the linker's defaults give it
# high-entropy ASLR and DEP.
if(DORVANE_HARDEN)
  include(CheckCXXCompilerFlag)
  set(hardening -fstack-protector-strong -Wformat -Werror=format-security
    -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  if(WIN32)
    target_link_libraries(dorvane PRIVATE ssp)
  else()
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    check_cxx_compiler_flag(-fcf-protection DORVANE_HAS_CF_PROTECTION)
    check_cxx_compiler_flag(-mbranch-protection=standard DORVANE_HAS_BRANCH_PROTECTION)
    if(DORVANE_HAS_CF_PROTECTION)
      list(APPEND hardening -fcf-protection)
    elseif(DORVANE_HAS_BRANCH_PROTECTION)
      list(APPEND hardening -mbranch-protection=standard)
    endif()
    target_link_options(dorvane PRIVATE LINKER:-z,relro LINKER:-z,now)
  endif()
  foreach(target ${DORVANE_PRODUCT_TARGETS})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE ${hardening})
  endforeach()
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

  # The zip, for those who do not install, and the per-user installer (wixl
  # and msibuild, from Debian's wixl and msitools; faketime for its time).
  set(zip dorvane-${PROJECT_VERSION}-win64.zip)
  set(msi dorvane-${PROJECT_VERSION}-win64.msi)
  add_custom_target(packages
    COMMAND ${CMAKE_COMMAND} -E rm -f dorvane-${PROJECT_VERSION}-win64-SHA256SUMS
    COMMAND ${with_release_time} ${CMAKE_SOURCE_DIR}/packaging/make-windows-zip ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
    COMMAND ${with_release_time} ${CMAKE_SOURCE_DIR}/packaging/make-windows-msi ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
    COMMAND ${write_checksums} dorvane-${PROJECT_VERSION}-win64-SHA256SUMS ${zip} ${msi}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS dorvane
    COMMENT "Making ${zip} and ${msi}"
    VERBATIM)
else()
  configure_file(man/dorvane.1 ${CMAKE_BINARY_DIR}/man/dorvane.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/dorvane.1 DESTINATION share/man/man1)

  # The source tarball first, then the Debian packages built by debhelper
  # from that tarball, natively and by cross-building.
  set(DORVANE_DEB_ARCHITECTURES amd64 arm64 CACHE STRING
    "Architectures of the Debian packages: the build machine's, or any Debian's cross toolchain builds for")
  set(tarball dorvane-${PROJECT_VERSION}.tar.gz)
  set(debs)
  foreach(arch ${DORVANE_DEB_ARCHITECTURES})
    list(APPEND debs dorvane_${PROJECT_VERSION}_${arch}.deb dorvane-dbgsym_${PROJECT_VERSION}_${arch}.deb)
  endforeach()
  add_custom_target(packages
    COMMAND ${CMAKE_COMMAND} -E rm -f dorvane-${PROJECT_VERSION}-SHA256SUMS
    COMMAND ${with_release_time} ${CMAKE_SOURCE_DIR}/packaging/make-source-tarball ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
    COMMAND ${with_release_time} ${CMAKE_SOURCE_DIR}/packaging/make-debs ${tarball} ${CMAKE_BINARY_DIR} ${DORVANE_DEB_ARCHITECTURES}
    COMMAND ${write_checksums} dorvane-${PROJECT_VERSION}-SHA256SUMS ${tarball} ${debs}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Making the source tarball and the Debian packages (${DORVANE_DEB_ARCHITECTURES})"
    VERBATIM)
endif()
