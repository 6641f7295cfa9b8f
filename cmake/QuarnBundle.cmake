# The build output mimics the macOS bundles so that every resource lookup
# works as it would on a Mac:
#   QUARN VESK Updater.app/Contents/MacOS/QUARN VESK Updater
#   QUARN VESK Updater.app/Contents/Resources/<bundles and the helper app>
set(QUARN_APP_NAME "QUARN VESK Updater")
set(QUARN_APP_DIR "${PROJECT_BINARY_DIR}/${QUARN_APP_NAME}.app")
set(QUARN_APP_MACOS_DIR "${QUARN_APP_DIR}/Contents/MacOS")
set(QUARN_APP_RESOURCES_DIR "${QUARN_APP_DIR}/Contents/Resources")

set(QUARN_HELPER_APP_NAME "HALVEX Image-Restore")
set(QUARN_HELPER_APP_DIR "${QUARN_APP_RESOURCES_DIR}/${QUARN_HELPER_APP_NAME}.app")
set(QUARN_HELPER_MACOS_DIR "${QUARN_HELPER_APP_DIR}/Contents/MacOS")
set(QUARN_HELPER_RESOURCES_DIR "${QUARN_HELPER_APP_DIR}/Contents/Resources")

# Programs built side by side copy the same bundle into one folder (the tests
# of a folder share it): each copy runs alone, holding the build's one lock,
# so that no copy finds another's half-made files.
find_program(QUARN_FLOCK flock REQUIRED)
set(QUARN_COPY_ALONE "${QUARN_FLOCK}" "${PROJECT_BINARY_DIR}/bundle-copy.lock")

# Places an executable target inside a bundle folder.
function(quarn_place_in_bundle target macos_dir)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${macos_dir}")
endfunction()

# Copies a resource folder or file into a bundle's Resources at build time.
function(quarn_bundle_resources target destination)
  cmake_parse_arguments(ARG "" "" "FILES;DIRECTORIES" ${ARGN})
  foreach(dir IN LISTS ARG_DIRECTORIES)
    get_filename_component(name "${dir}" NAME)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${QUARN_COPY_ALONE} ${CMAKE_COMMAND} -E copy_directory "${dir}" "${destination}/${name}"
      VERBATIM)
  endforeach()
  foreach(file IN LISTS ARG_FILES)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "${destination}"
      COMMAND ${QUARN_COPY_ALONE} ${CMAKE_COMMAND} -E copy_if_different "${file}" "${destination}/"
      VERBATIM)
  endforeach()
endfunction()
