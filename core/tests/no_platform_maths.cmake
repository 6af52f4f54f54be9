# Fails when the core library calls a transcendental function of the C
# library (logf, cosf, exp2, pow, ...): their results differ between C
# libraries and CPUs, and the core's outputs must not. The core has its own
# correctly rounded functions; std::sqrt and the like (exact by IEEE) may stay.
#
#   cmake -DNM=<nm> -DLIBRARY=<libtonewright_core.a> -P no_platform_maths.cmake
execute_process(COMMAND "${NM}" -u "${LIBRARY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${LIBRARY} failed (${status})")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(undefined 0)
set(forbidden "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *U +([^ ]+)$")
    math(EXPR undefined "${undefined} + 1")
    set(symbol "${CMAKE_MATCH_1}")
    if(symbol MATCHES "^_*(log|log2|log10|log1p|logb|exp|exp2|exp10|expm1|pow|sin|cos|tan|sincos|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|cbrt|hypot|erf|erfc|lgamma|tgamma)(f|l)?(_finite)?(@.*)?$")
      list(APPEND forbidden "${symbol}")
    endif()
  endif()
endforeach()
# The library always needs something from outside (operator new, memcpy):
# an empty list means nm read nothing, not that the check passed.
if(undefined EQUAL 0)
  message(FATAL_ERROR "no undefined symbols listed for ${LIBRARY}; is ${NM} the right nm?")
endif()
if(forbidden)
  list(REMOVE_DUPLICATES forbidden)
  message(FATAL_ERROR "the core calls the C library's transcendental functions: ${forbidden}")
endif()
message(STATUS "${undefined} undefined symbols, none of them a transcendental function")
