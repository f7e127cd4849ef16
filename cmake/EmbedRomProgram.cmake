# Turns the assembled bank of the console program and ld65's label file into a C++ source: the
# bytes as an array and the file offset of each parameter the converter fills in.
# Called as: cmake -DBANK=bank0.bin -DLABELS=labels.txt -DOUT=RomProgram.cpp -P EmbedRomProgram.cmake
# Another program names its arrays and labels: -DPREFIX=Engine -DNAMES="a;b;c" (EngineProgramBank,
# EngineProgramLabels of struct TEngineProgramLabels). With -DFIRST_BANK=ON, BANK is a whole ROM of
# 32 KiB banks and its first bank is taken.
file(SIZE "${BANK}" file_size)
if(FIRST_BANK)
    math(EXPR beyond "${file_size} % 32768")
    if(file_size LESS 32768 OR NOT beyond EQUAL 0)
        message(FATAL_ERROR "${BANK}: the ROM is ${file_size} bytes, not a whole number of 32 KiB banks")
    endif()
    file(READ "${BANK}" bank_hex LIMIT 32768 HEX)
else()
    if(NOT file_size EQUAL 32768)
        message(FATAL_ERROR "${BANK}: the program's bank is ${file_size} bytes, not 32768")
    endif()
    file(READ "${BANK}" bank_hex HEX)
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bank_bytes "${bank_hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bank_bytes "${bank_bytes}")

if(NOT DEFINED PREFIX)
    set(PREFIX Rom)
endif()
if(DEFINED NAMES)
    set(names ${NAMES})
else()
    set(names rom_last_heading rom_start_heading rom_start_x rom_start_y rom_m7sel rom_wrap
              rom_table_size rom_vram_bank rom_tm_table rom_palette
              heading_bank heading_addr heading_vofs heading_dx heading_dy)
endif()
file(STRINGS "${LABELS}" label_lines)
set(offsets "")
foreach(name IN LISTS names)
    set(found "")
    foreach(line IN LISTS label_lines)
        if(line MATCHES "^al 00([0-9A-F]+) \\.${name}$")
            set(found "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(found STREQUAL "")
        message(FATAL_ERROR "${LABELS}: no label ${name}")
    endif()
    # Bank 0 is seen at $8000: the file offset is the address less $8000.
    math(EXPR offset "0x${found} - 0x8000" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND offsets "    .${name} = ${offset},\n")
endforeach()

file(WRITE "${OUT}.tmp"
"// Generated from source/rom by cmake/EmbedRomProgram.cmake; do not edit.\n"
"#include \"${PREFIX}Program.h\"\n\n"
"const std::array<std::uint8_t, RomBankSize> ${PREFIX}ProgramBank = {\n${bank_bytes}\n};\n\n"
"const T${PREFIX}ProgramLabels ${PREFIX}ProgramLabels = {\n${offsets}};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
