# Warnings of our own code are errors; third-party headers come in as system
# includes and stay out of it.
# The fuzz build uses clang, whose warnings differ from those of the compiler
# the code is checked with: there they are shown, not fatal.
function(vireska_warnings target)
  if(FUZZ)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  endif()
endfunction()
