# Script mode: writes OUTPUT, a C++ source holding INPUT's bytes as SYMBOL.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n"
  "extern const unsigned char tolvane_asset_${SYMBOL}[];\n"
  "extern const std::size_t tolvane_asset_${SYMBOL}_size;\n"
  "alignas(16) const unsigned char tolvane_asset_${SYMBOL}[] = {\n${bytes}\n};\n"
  "const std::size_t tolvane_asset_${SYMBOL}_size = ${size};\n")
# An unchanged file keeps its time, so that configuring again rebuilds nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.tmp ${OUTPUT} RESULT_VARIABLE copied)
file(REMOVE ${OUTPUT}.tmp)
if(NOT copied EQUAL 0)
  message(FATAL_ERROR "Could not write ${OUTPUT}")
endif()
