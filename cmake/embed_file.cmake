# Helpers for embed_assets.cmake, run when CMake configures.

# Writes CONTENT to PATH unless PATH already holds it: an unchanged file keeps
# its time, so that configuring again rebuilds nothing.
function(tolvane_write_if_different path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path}.tmp "${content}")
  file(RENAME ${path}.tmp ${path})
endfunction()

# Writes OUTPUT, a C++ source holding INPUT's bytes as tolvane_asset_SYMBOL.
function(tolvane_embed_file input output symbol)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  string(CONCAT text
    "// Generated from ${input}; do not edit.\n#include <cstddef>\n"
    "extern const unsigned char tolvane_asset_${symbol}[];\n"
    "extern const std::size_t tolvane_asset_${symbol}_size;\n"
    "alignas(16) const unsigned char tolvane_asset_${symbol}[] = {\n${bytes}\n};\n"
    "const std::size_t tolvane_asset_${symbol}_size = ${size};\n")
  tolvane_write_if_different(${output} "${text}")
endfunction()
