# The flight on the camera engine as source (source/rom): the modules ld65 links, in link order, and
# the files they include. One list for the converter's embedded program, the projects that
# `tarnwick-cli rom --project` writes and the installed copy under share/tarnwick.
set(TARNWICK_ENGINE_MODULES fly engine lz4)
set(TARNWICK_ENGINE_INCLUDES engine_tables.inc map.inc video.inc)
set(TARNWICK_ENGINE_CONFIG fly.cfg)
set(TARNWICK_ENGINE_FILES ${TARNWICK_ENGINE_CONFIG} ${TARNWICK_ENGINE_INCLUDES})
foreach(module IN LISTS TARNWICK_ENGINE_MODULES)
    list(APPEND TARNWICK_ENGINE_FILES ${module}.s)
endforeach()
list(TRANSFORM TARNWICK_ENGINE_FILES PREPEND ${PROJECT_SOURCE_DIR}/source/rom/ OUTPUT_VARIABLE TARNWICK_ENGINE_PATHS)
