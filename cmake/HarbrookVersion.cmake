# The program's version is the one of project() in the top CMakeLists.txt. The code reads it
# from a generated header, so the caption, the About box and --version never disagree with
# the package.
configure_file(${CMAKE_CURRENT_LIST_DIR}/harbrook_version.h.in
               ${PROJECT_BINARY_DIR}/generated/harbrook_version.h @ONLY)
target_include_directories(harbrook_common INTERFACE ${PROJECT_BINARY_DIR}/generated)

# The day this version was released: the man pages, the AppStream release and the package's
# changelog carry it beside the version.
set(HARBROOK_RELEASE_DATE 2026-12-18)
