# Embedded images: the SVG sources in resources/icons are rendered to PNG at build time and
# compiled into a small static library `korvane_images` as byte arrays.
#
# Included by the top-level CMakeLists; also run in script mode (-P) to write the sources:
#   cmake -DKV_EMBED_OUT=<dir> "-DKV_EMBED_PNGS=<a.png,b.png>" -P EmbeddedImages.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  # The list arrives with "," between the names: ";" would split the build command.
  string(REPLACE "," ";" KV_EMBED_PNGS "${KV_EMBED_PNGS}")
  set(header "// generated from resources/icons; do not edit\n#pragma once\n\n#include <cstddef>\n\n")
  set(source "// generated from resources/icons; do not edit\n#include \"EmbeddedImages.h\"\n\n")
  foreach(png ${KV_EMBED_PNGS})
    get_filename_component(name ${png} NAME_WE)
    string(TOUPPER "KV_IMAGE_${name}" symbol)
    file(READ ${png} hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND header "extern const unsigned char ${symbol}[];\nextern const std::size_t ${symbol}_SIZE;\n")
    string(APPEND source "const unsigned char ${symbol}[] = {\n    ${bytes}\n};\nconst std::size_t ${symbol}_SIZE = ${size};\n\n")
  endforeach()
  file(WRITE ${KV_EMBED_OUT}/EmbeddedImages.h.tmp "${header}")
  file(WRITE ${KV_EMBED_OUT}/EmbeddedImages.cpp.tmp "${source}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KV_EMBED_OUT}/EmbeddedImages.h.tmp
                          ${KV_EMBED_OUT}/EmbeddedImages.h)
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different
                          ${KV_EMBED_OUT}/EmbeddedImages.cpp.tmp ${KV_EMBED_OUT}/EmbeddedImages.cpp)
  return()
endif()

find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(KV_IMAGES_DIR ${CMAKE_BINARY_DIR}/generated/images)
file(GLOB KV_ICON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/icons/*.svg)
set(KV_ICON_PNGS)
foreach(svg ${KV_ICON_SOURCES})
  get_filename_component(name ${svg} NAME_WE)
  # The application icon is 512x512, every toolbar icon 24x24.
  if(name STREQUAL "app")
    set(px 512)
  else()
    set(px 24)
  endif()
  set(png ${KV_IMAGES_DIR}/${name}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_IMAGES_DIR}
    COMMAND ${RSVG_CONVERT} --width=${px} --height=${px} --keep-aspect-ratio ${svg} -o ${png}
    DEPENDS ${svg}
    COMMENT "Rendering ${name}.svg"
    VERBATIM)
  list(APPEND KV_ICON_PNGS ${png})
endforeach()

string(REPLACE ";" "," KV_ICON_PNG_LIST "${KV_ICON_PNGS}")
add_custom_command(
  OUTPUT ${KV_IMAGES_DIR}/EmbeddedImages.h ${KV_IMAGES_DIR}/EmbeddedImages.cpp
  COMMAND ${CMAKE_COMMAND} -DKV_EMBED_OUT=${KV_IMAGES_DIR} "-DKV_EMBED_PNGS=${KV_ICON_PNG_LIST}"
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${KV_ICON_PNGS} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding images"
  VERBATIM)

add_library(korvane_images STATIC ${KV_IMAGES_DIR}/EmbeddedImages.cpp
                                  ${KV_IMAGES_DIR}/EmbeddedImages.h)
target_include_directories(korvane_images PUBLIC ${KV_IMAGES_DIR})
