# Turns the engine's source files (source/rom) into a C++ source: each file's bytes as they are, its
# name, and the modules that ld65 links, so that a project written by the converter holds the very
# files its embedded program was built from.
# Called as: cmake -DSOURCE=dir "-DFILES=a;b" "-DMODULES=m;n" -DCONFIG=fly.cfg -DOUT=EngineSources.cpp
#            -P EmbedEngineSources.cmake
set(arrays "")
set(entries "")
set(index 0)
set(files ${FILES})
set(module_names ${MODULES})
foreach(name IN LISTS files)
    file(READ "${SOURCE}/${name}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
    string(APPEND arrays "const unsigned char File${index}[] = {\n${bytes}\n};\n")
    string(APPEND entries "    {\"${name}\", std::span<const unsigned char>(File${index})},\n")
    math(EXPR index "${index} + 1")
endforeach()
set(modules "")
foreach(module IN LISTS module_names)
    string(APPEND modules "    \"${module}\",\n")
endforeach()
list(LENGTH module_names module_count)

file(WRITE "${OUT}.tmp"
"// Generated from source/rom by cmake/EmbedEngineSources.cmake; do not edit.\n"
"#include \"EngineSources.h\"\n\n"
"#include <array>\n\n"
"namespace {\n\n${arrays}\n"
"const std::array<TEngineSourceFile, ${index}> Files = {{\n${entries}}};\n\n"
"const std::array<std::string_view, ${module_count}> Modules = {\n${modules}};\n\n"
"} // namespace\n\n"
"std::span<const TEngineSourceFile> EngineSourceFiles() {\n    return Files;\n}\n\n"
"std::span<const std::string_view> EngineModules() {\n    return Modules;\n}\n\n"
"std::string_view EngineLinkerConfig() {\n    return \"${CONFIG}\";\n}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
