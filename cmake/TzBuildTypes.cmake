# Build types beside the usual ones:
#   Asan  AddressSanitizer + UndefinedBehaviorSanitizer, the CI build
#   Tsan  ThreadSanitizer, for the threading tests
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

set(_san_common "-O1 -g -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_ASAN "${_san_common} -fsanitize=address,undefined -fno-sanitize-recover=undefined")
set(CMAKE_CXX_FLAGS_ASAN "${CMAKE_C_FLAGS_ASAN}")
set(CMAKE_EXE_LINKER_FLAGS_ASAN "-fsanitize=address,undefined")
set(CMAKE_SHARED_LINKER_FLAGS_ASAN "-fsanitize=address,undefined")
set(CMAKE_MODULE_LINKER_FLAGS_ASAN "-fsanitize=address,undefined")
set(CMAKE_C_FLAGS_TSAN "${_san_common} -fsanitize=thread")
set(CMAKE_CXX_FLAGS_TSAN "${CMAKE_C_FLAGS_TSAN}")
set(CMAKE_EXE_LINKER_FLAGS_TSAN "-fsanitize=thread")
set(CMAKE_SHARED_LINKER_FLAGS_TSAN "-fsanitize=thread")
set(CMAKE_MODULE_LINKER_FLAGS_TSAN "-fsanitize=thread")

string(TOUPPER "${CMAKE_BUILD_TYPE}" TZ_BUILD_TYPE_UPPER)
set(TZ_SANITIZER "none")
if(TZ_BUILD_TYPE_UPPER STREQUAL "ASAN")
  set(TZ_SANITIZER "asan")
elseif(TZ_BUILD_TYPE_UPPER STREQUAL "TSAN")
  set(TZ_SANITIZER "tsan")
endif()

set(TZ_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# The CI builds (scripts/test.sh ci) turn every warning into an error, with gcc and with clang.
option(TZ_WERROR "Treat compiler warnings as errors" OFF)
if(TZ_WERROR)
  list(APPEND TZ_WARNINGS -Werror)
endif()
