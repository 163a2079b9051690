# Warnings and sanitizer flags shared by every target.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
add_compile_definitions(QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)

if(QUELLIX_ASAN AND QUELLIX_TSAN)
  message(FATAL_ERROR "QUELLIX_ASAN and QUELLIX_TSAN cannot be combined")
endif()
if(QUELLIX_ASAN)
  # UBSan's object-size check is left to AddressSanitizer, which finds the same overruns and more; the check only
  # adds compile time.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=object-size -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUELLIX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# Q_ASSERT and assert() stay on in an optimised build: the options come after the build type's -DNDEBUG and
# Qt's -DQT_NO_DEBUG on the command line, so they win.
if(QUELLIX_ASSERTS)
  add_compile_options(-UNDEBUG -UQT_NO_DEBUG)
endif()

set(CMAKE_AUTOMOC OFF)
