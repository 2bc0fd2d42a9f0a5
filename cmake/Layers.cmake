# Include folders per layer. Sources include each other as "layer/File.h"
# (rules, engine, net, ui, cli). A library is given the folder of its own
# layer and, through what it links, those of the layers below it, and
# nothing else, so an include the design does not allow fails to compile:
# the rules cannot reach the engine, the engine cannot reach the window or
# the match codec.
#
# Each layer's folder is a link in the build tree, layers/<layer>/<layer>,
# to src/<layer>. A layer's subfolders are parts of their own, named
# <layer>/<part> ("engine/kernel", "engine/threads"), each with a folder of
# its own, layers/<layer>-<part>/<layer>/<part>: the layer's folder then
# holds links to the layer's own files only, so that a part is reached only
# by the libraries given it.

function(reversi_layer_includes target scope layer)
  string(REPLACE "/" "-" name "${layer}")
  set(root "${PROJECT_BINARY_DIR}/layers/${name}")
  set(source "${PROJECT_SOURCE_DIR}/src/${layer}")
  file(GLOB entries LIST_DIRECTORIES true "${source}/*")
  set(parts "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}")
      list(APPEND parts "${entry}")
    endif()
  endforeach()
  if(NOT parts)
    if(NOT EXISTS "${root}/${layer}")
      get_filename_component(parent "${root}/${layer}" DIRECTORY)
      file(MAKE_DIRECTORY "${parent}")
      file(CREATE_LINK "${source}" "${root}/${layer}" SYMBOLIC)
    endif()
  else()
    # A layer with parts: its own files, one link each.
    file(GLOB files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${source}/*.h" "${source}/*.cpp")
    if(IS_SYMLINK "${root}/${layer}")
      file(REMOVE "${root}/${layer}")  # the whole folder, from before it had parts
    endif()
    file(MAKE_DIRECTORY "${root}/${layer}")
    foreach(file IN LISTS files)
      get_filename_component(file_name "${file}" NAME)
      if(NOT EXISTS "${root}/${layer}/${file_name}")
        file(CREATE_LINK "${file}" "${root}/${layer}/${file_name}" SYMBOLIC)
      endif()
    endforeach()
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
