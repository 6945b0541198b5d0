# Every target links vandril_options instead of relying on global flags.
add_library(vandril_options INTERFACE)
target_compile_features(vandril_options INTERFACE cxx_std_20)
target_compile_options(vandril_options INTERFACE -Wall -Wextra -Wpedantic)
if(VANDRIL_WERROR)
  target_compile_options(vandril_options INTERFACE -Werror)
endif()
target_compile_definitions(vandril_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)
if(VANDRIL_BUILD_FUZZERS)
  # Every library the fuzzers link is instrumented for coverage and checked;
  # the fuzzer executables add libFuzzer's main themselves. clang 14 cannot
  # compile coroutines with the "function" check (LLVM issue 49689).
  target_compile_options(vandril_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                         -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vandril_options INTERFACE -fsanitize=address,undefined)
endif()
if(VANDRIL_SANITIZE)
  target_compile_options(vandril_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vandril_options INTERFACE -fsanitize=address,undefined)
endif()

# Adds every immediate subfolder that has a CMakeLists.txt, in name order, so
# a new subsystem only needs its own folder.
function(vandril_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
