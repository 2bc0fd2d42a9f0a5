# Include folders per layer. Sources include each other as "layer/File.h"
# (rules, engine, net, ui). A library is given the folder of its own layer
# and, through what it links, those of the layers below it, and nothing
# else, so an include the design does not allow fails to compile: the rules
# cannot reach the engine, the engine cannot reach the window or the match
# codec.
#
# Each layer's folder is a link in the build tree, layers/<layer>/<layer>,
# to src/<layer>.

function(reversi_layer_includes target scope layer)
  set(root "${PROJECT_BINARY_DIR}/layers/${layer}")
  if(NOT EXISTS "${root}/${layer}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${layer}" "${root}/${layer}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
