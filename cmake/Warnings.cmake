# Warnings of our own code are errors; third-party headers come in as system
# includes and stay out of it.
function(vireska_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
