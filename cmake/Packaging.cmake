# What a system installation holds besides the binaries (manuals, shell completion,
# AppStream metadata, the Debian documents), and the Debian package made of it:
# `cpack -G DEB` in a build folder, as scripts/package.sh does.
include(GNUInstallDirs)

# Installed binaries find Qt and the other libraries in the system folders; a search path
# baked into them would be a build folder's.
set(CMAKE_SKIP_INSTALL_RPATH ON)
set(_harbrook_permissions_dir OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${_harbrook_permissions_dir})

set(_harbrook_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/harbrook)
set(_harbrook_generated ${PROJECT_BINARY_DIR}/packaging)

# Debian keeps manuals and changelogs compressed with gzip -9n (no name, no time stamp,
# so the same sources give the same bytes).
function(harbrook_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9n -c ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

set(_harbrook_gzipped)
foreach(_page harbrook harbrook-cli)
  configure_file(${PROJECT_SOURCE_DIR}/man/${_page}.1.in ${_harbrook_generated}/${_page}.1 @ONLY)
  harbrook_gzip(${_harbrook_generated}/${_page}.1 ${_harbrook_generated}/${_page}.1.gz)
  list(APPEND _harbrook_gzipped ${_harbrook_generated}/${_page}.1.gz)
  install(FILES ${_harbrook_generated}/${_page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The changelog's date is the release date in the form Debian's changelogs use.
execute_process(COMMAND date -u -R -d "${HARBROOK_RELEASE_DATE} 00:00:00"
                OUTPUT_VARIABLE HARBROOK_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_harbrook_generated}/changelog @ONLY)
harbrook_gzip(${_harbrook_generated}/changelog ${_harbrook_generated}/changelog.gz)
list(APPEND _harbrook_gzipped ${_harbrook_generated}/changelog.gz)
add_custom_target(harbrook_docs ALL DEPENDS ${_harbrook_gzipped})
install(FILES ${_harbrook_generated}/changelog.gz packaging/copyright
        DESTINATION ${_harbrook_doc_dir})

set(HARBROOK_APPSTREAM_ID org.example.harbrook)
configure_file(${PROJECT_SOURCE_DIR}/res/${HARBROOK_APPSTREAM_ID}.metainfo.xml.in
               ${_harbrook_generated}/${HARBROOK_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${_harbrook_generated}/${HARBROOK_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES packaging/harbrook-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME harbrook-cli)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME harbrook)
set(CPACK_PACKAGE_VENDOR "Harbrook developers")
set(CPACK_PACKAGE_CONTACT "Harbrook developers <harbrook@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pull files and folder trees from Windows shares")
set(CPACK_PACKAGE_DESCRIPTION
    "Harbrook (霞舟) copies files and whole folder trees from shared folders of
other computers on a Windows network into local folders. Every drop of items
becomes a job in a queue that survives restarts. One job runs at a time; an
interrupted file is resumed at the end of its local part, and a read error
reopens the remote file. The window shows a job list and a coloured message
log, lives in the notification area with a small drop window, and can power
the computer off after the transfers. The interface is Traditional Chinese.

harbrook-cli runs the same engine and queue file without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${_harbrook_permissions_dir})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://example.org/harbrook)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Depends: comes from the libraries the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What a desktop needs at run time: the Traditional Chinese font of the interface, GVfs for
# shares the file manager has mounted, and a secret store for remembered passwords (the
# backends QtKeychain talks to).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk, gvfs-backends, gvfs-fuse, gnome-keyring | kwalletmanager")
include(CPack)
