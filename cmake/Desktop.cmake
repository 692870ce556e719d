# Installing Korvane: the program with its resource directory under lib/korvane (the program
# reads its resources from the directory of its executable), a link to it in bin, the desktop
# files (entry, MIME package, AppStream data, icons rendered at build time, manual page) and the
# Debian package made by CPack.

set(KV_APP_ID org.korvane.Korvane)
set(KV_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
set(KV_DESKTOP_OUT ${CMAKE_BINARY_DIR}/desktop)
# Hicolor sizes of the application and document icons, besides the scalable ones.
set(KV_ICON_SIZES 16 22 24 32 48 64 128 256)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(KV_DESKTOP_OUTPUTS)

# The desktop entry's MimeType line, the AppStream media types and the MIME package come from the
# format registry: a small program linked with it writes them from the templates.
add_executable(kv_desktop_files ${CMAKE_SOURCE_DIR}/io/tool/desktop_files.cpp)
target_compile_options(kv_desktop_files PRIVATE ${KV_WARNINGS})
target_link_libraries(kv_desktop_files PRIVATE korvane_io korvane_version)
set(KV_REGISTRY_FILES
    ${KV_DESKTOP_OUT}/${KV_APP_ID}.desktop
    ${KV_DESKTOP_OUT}/${KV_APP_ID}.metainfo.xml
    ${KV_DESKTOP_OUT}/${KV_APP_ID}.xml
    ${KV_DESKTOP_OUT}/korvane.1)
add_custom_command(OUTPUT ${KV_REGISTRY_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_DESKTOP_OUT}
  COMMAND kv_desktop_files ${KV_DESKTOP_DIR} ${KV_DESKTOP_OUT}
  DEPENDS kv_desktop_files ${KV_DESKTOP_DIR}/${KV_APP_ID}.desktop.in
          ${KV_DESKTOP_DIR}/${KV_APP_ID}.metainfo.xml.in ${KV_DESKTOP_DIR}/korvane.1.in
  VERBATIM)
list(APPEND KV_DESKTOP_OUTPUTS ${KV_REGISTRY_FILES})
# name of the icon in the theme | its context | its SVG source
set(KV_THEME_ICONS
    "${KV_APP_ID}|apps|${CMAKE_SOURCE_DIR}/resources/icons/app.svg"
    "application-x-korvane|mimetypes|${KV_DESKTOP_DIR}/document.svg")
foreach(entry ${KV_THEME_ICONS})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 icon)
  list(GET parts 1 context)
  list(GET parts 2 svg)
  foreach(px ${KV_ICON_SIZES})
    set(dir ${KV_DESKTOP_OUT}/icons/hicolor/${px}x${px}/${context})
    add_custom_command(OUTPUT ${dir}/${icon}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${RSVG_CONVERT} --width=${px} --height=${px} --keep-aspect-ratio ${svg}
              -o ${dir}/${icon}.png
      DEPENDS ${svg}
      VERBATIM)
    list(APPEND KV_DESKTOP_OUTPUTS ${dir}/${icon}.png)
  endforeach()
  install(FILES ${svg} DESTINATION share/icons/hicolor/scalable/${context} RENAME ${icon}.svg)
endforeach()

# Manual pages are installed compressed; -n keeps the build reproducible.
add_custom_command(OUTPUT ${KV_DESKTOP_OUT}/korvane.1.gz
  COMMAND ${GZIP} -9nkf ${KV_DESKTOP_OUT}/korvane.1
  DEPENDS ${KV_DESKTOP_OUT}/korvane.1
  VERBATIM)
list(APPEND KV_DESKTOP_OUTPUTS ${KV_DESKTOP_OUT}/korvane.1.gz)
add_custom_target(korvane_desktop ALL DEPENDS ${KV_DESKTOP_OUTPUTS})

# ---- installation ----
install(TARGETS korvane RUNTIME DESTINATION lib/korvane)
install(FILES ${KV_RESOURCE_OUTPUTS} DESTINATION lib/korvane)
install(FILES ${KV_SHADER_OUTPUTS} DESTINATION lib/korvane/shaders)
# bin/korvane is a relative link, so the installed tree can be moved as a whole.
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(REMOVE \"\${bin}/korvane\")
  file(CREATE_LINK ../lib/korvane/korvane \"\${bin}/korvane\" SYMBOLIC)
  message(STATUS \"Installing: \${bin}/korvane -> ../lib/korvane/korvane\")
")
install(FILES ${KV_DESKTOP_OUT}/${KV_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${KV_DESKTOP_OUT}/${KV_APP_ID}.xml DESTINATION share/mime/packages)
install(FILES ${KV_DESKTOP_OUT}/${KV_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${KV_DESKTOP_OUT}/icons/ DESTINATION share/icons)
install(FILES ${KV_DESKTOP_OUT}/korvane.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/resources/License.txt DESTINATION share/doc/korvane
        RENAME copyright)

# ---- Debian package: cpack -G DEB in the build directory ----
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "The Korvane developers")
set(CPACK_PACKAGE_CONTACT "The Korvane developers <developers@korvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "build small molecules in 3D")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvane builds small molecules in three dimensions: place atoms with the mouse, bond them, \
add the missing hydrogens and let a simple force field shape the molecule while it is drawn \
live with Vulkan.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://korvane.org")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/resources/License.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Library dependencies are worked out from the executable; a Vulkan driver is needed to draw.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mesa-vulkan-drivers | vulkan-icd")
set(CPACK_GENERATOR DEB)
include(CPack)
