# The text module's own sources beside the fonts: rich-text markup, text mesh generation, cached
# text meshes, the module object and the text bindings (Modules/TextRendering/*.cpp, tests in
# Modules/TextRendering/Tests). Included from Modules/CMakeLists.txt; the area takes this folder's
# files as zolva_area does for the folder it is called from.
set(zolva_text_generation_dir ${CMAKE_CURRENT_LIST_DIR})
function(zolva_text_generation_area)
  set(CMAKE_CURRENT_SOURCE_DIR ${zolva_text_generation_dir})
  zolva_area(Modules_TextRendering SUBSYSTEM TextRendering)
endfunction()
zolva_text_generation_area()
