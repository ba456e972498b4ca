add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(ORVY_WERROR)
  add_compile_options(-Werror)
endif()
if(ORVY_SANITIZE)
  add_compile_options(-fsanitize=${ORVY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${ORVY_SANITIZE})
endif()
if(ORVY_SANITIZE MATCHES "thread")
  # The window picture file is a sequence lock between processes, built on fences; ThreadSanitizer
  # cannot model fences (GCC says so with -Wtsan) and sees only one side of that file anyway.
  add_compile_options(-Wno-tsan)
endif()
