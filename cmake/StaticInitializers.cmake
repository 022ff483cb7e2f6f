# Fails when an object file of the programs holds a static initializer of
# their own: the function (_GLOBAL__sub_I_...) the compiler makes for a
# namespace-scope object it cannot build at compile time. It would run at
# every start, and its object would sit in writable data.
#   cmake -DNM=<nm> -DOBJECTS=<a.o;b.o;...> -P cmake/StaticInitializers.cmake
if(NOT NM OR NOT OBJECTS)
  message(FATAL_ERROR "StaticInitializers: NM and OBJECTS are needed")
endif()
set(found "")
set(count 0)
foreach(object IN LISTS OBJECTS)
  math(EXPR count "${count} + 1")
  execute_process(COMMAND ${NM} ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed
    ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "StaticInitializers: ${NM} ${object}: ${errors}")
  endif()
  string(REGEX MATCHALL "_GLOBAL__sub_I_[A-Za-z0-9_.$]*" initializers "${symbols}")
  if(initializers)
    list(APPEND found "${object}: ${initializers}")
  endif()
endforeach()
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "static initializers in the programs' objects:\n  ${lines}")
endif()
message(STATUS "no static initializer in ${count} object files")
