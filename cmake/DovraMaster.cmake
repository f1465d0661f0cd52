# The checks of the master database's build settings and sources, made at
# configure time so that a wrong setting or a source the build would not
# see stops the configuration, not a build or a user's first start.

# The product's web site: https, a host, ending "/", and only characters an
# address takes unquoted (it becomes a compile definition and a database
# text).
function(dovra_check_website value)
  if(NOT value MATCHES "^https://[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*(:[0-9]+)?(/[A-Za-z0-9._~%!$&'()*+,;=:@-]*)*/$")
    message(FATAL_ERROR "DOVRA_WEBSITE \"${value}\" is not an https address of a host that ends with \"/\"")
  endif()
  if(value MATCHES "[\"\\\\]")
    message(FATAL_ERROR "DOVRA_WEBSITE \"${value}\" holds a quote or a backslash")
  endif()
endfunction()

# The support address: a plain address, local part "@" domain, no name or
# angle brackets.
function(dovra_check_email value)
  if(NOT value MATCHES "^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+$"
     OR value MATCHES "^\\." OR value MATCHES "\\.\\.|\\.@")
    message(FATAL_ERROR "DOVRA_EMAIL \"${value}\" is not a plain e-mail address")
  endif()
endfunction()

# dovra_check_master_sources(ROOT FOLDERS folder... FILES file...)
# Every file under the folders must be listed (the build would not see a
# new one), every listed file must be there, and no database file may lie
# anywhere under ROOT (the master is built, never kept as a file).
function(dovra_check_master_sources root)
  cmake_parse_arguments(ARG "" "" "FOLDERS;FILES" ${ARGN})
  set(problems)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB_RECURSE found RELATIVE "${root}" "${root}/${folder}/*")
    foreach(f IN LISTS found)
      if(NOT f IN_LIST ARG_FILES)
        list(APPEND problems "${f} is not in the master's source list")
      endif()
    endforeach()
  endforeach()
  foreach(f IN LISTS ARG_FILES)
    if(NOT EXISTS "${root}/${f}")
      list(APPEND problems "${f} is in the master's source list but missing")
    endif()
  endforeach()
  file(GLOB_RECURSE databases RELATIVE "${root}" "${root}/*.adb")
  foreach(f IN LISTS databases)
    list(APPEND problems "${f} is a database file in the source tree; the master is built from the sources")
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "master database sources in ${root}:\n  ${text}")
  endif()
endfunction()
