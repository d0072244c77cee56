# qv_module(NAME <lib> DIR <folder> [DEPS ...] [PRIVATE_DEPS ...] [EXCLUDE <regex>])
# Builds one static library from every .cpp of a subsystem folder (subfolders included),
# so adding a file never needs an edit here.
function(qv_module)
  cmake_parse_arguments(M "" "NAME;DIR;EXCLUDE" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${M_DIR}/*.cpp" "${M_DIR}/*.c" "${M_DIR}/*.h")
  if(M_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${M_EXCLUDE}")
  endif()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(NOT compiled)
    # A folder without code yet still gives a target others can link to.
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS})
    return()
  endif()
  add_library(${M_NAME} STATIC ${sources})
  target_include_directories(${M_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()
