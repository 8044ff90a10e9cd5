# The decoder modules: one loadable module per platform format library (orvenna-webp.so, ...),
# built beside the viewer and installed beside it in lib/orvenna, where the program opens them by
# path when it meets a file of their format (src/imageio/library_modules.cpp). Each holds its
# glue, the helpers the glue shares with the program (compiled again, position-independent) and
# the entry point; only the entry point is exported. dpkg-shlibdeps reads the installed modules,
# so the Debian package still declares every library they link. One module is built for each row
# of src/imageio/decoder_modules.def (read by decoder_module_table.cmake).
set(orv_module_helpers
    ${PROJECT_SOURCE_DIR}/src/imageio/decoded_picture.cpp
    ${PROJECT_SOURCE_DIR}/src/imageio/picture_memory.cpp
    ${PROJECT_SOURCE_DIR}/src/imageio/orientation.cpp
    ${PROJECT_SOURCE_DIR}/src/imageio/colour_profile.cpp
    ${PROJECT_SOURCE_DIR}/src/imageio/nclx_profile.cpp
    ${PROJECT_SOURCE_DIR}/src/imageio/modules/module_entry.cpp)

function(orv_decoder_module format)
  set(target orvenna-${format})
  add_library(${target} MODULE ${orv_decoder_module_${format}_sources} ${orv_module_helpers})
  set_target_properties(${target} PROPERTIES
      PREFIX ""
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
      LIBRARY_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:orvenna>)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${target} PRIVATE ORV_MODULE_DECODE=decode_${format})
  target_link_libraries(${target} PRIVATE ${orv_decoder_module_${format}_package} PkgConfig::LCMS2)
  # Every symbol a module needs is found when it is linked, not when the program opens it. The
  # sanitizers' runtimes live in the program, so sanitizer builds leave their symbols open.
  if(NOT ORV_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  add_dependencies(orvenna ${target})
  install(TARGETS ${target} LIBRARY DESTINATION ${orv_program_dir})
endfunction()

foreach(format ${orv_decoder_module_formats})
  orv_decoder_module(${format})
endforeach()
