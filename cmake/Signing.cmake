# Code signing of the programs and libraries the build makes.
#
# orvy_sign_binary(<target>) signs the target's file after every link with `machine sign`. By
# default the signer is the test company certificate of a test certificate authority that the
# build makes once in <build>/testca (fresh keys, trusted by nobody but the machines this build
# creates: its root goes to <build>/bin/roots, which `machine create` installs). A release is
# signed with the real certificate instead:
#
#   cmake -DORVY_SIGN_CERT=company.pem -DORVY_SIGN_KEY=company.key -DORVY_SIGN_CHAIN=intermediates.pem ...
set(ORVY_TESTCA_DIR ${CMAKE_BINARY_DIR}/testca)
set(ORVY_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate (PEM or DER); empty: the build's test company certificate")
set(ORVY_SIGN_KEY "" CACHE FILEPATH "Private key of ORVY_SIGN_CERT")
set(ORVY_SIGN_CHAIN "" CACHE FILEPATH "Intermediate certificates the signatures carry")

add_custom_command(
  OUTPUT ${ORVY_TESTCA_DIR}/company.pem ${ORVY_TESTCA_DIR}/company.key ${ORVY_TESTCA_DIR}/intermediate.pem
         ${ORVY_TESTCA_DIR}/root.pem
  COMMAND testca ${ORVY_TESTCA_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/roots
  COMMAND ${CMAKE_COMMAND} -E copy ${ORVY_TESTCA_DIR}/root.pem ${CMAKE_BINARY_DIR}/bin/roots/orvy-test-root.pem
  DEPENDS testca
  COMMENT "Making the test certificate authority"
  VERBATIM)
add_custom_target(orvy_testca_files ALL DEPENDS ${ORVY_TESTCA_DIR}/company.pem)

function(orvy_sign_binary target)
  if(ORVY_SIGN_CERT)
    set(sign_args --cert ${ORVY_SIGN_CERT} --key ${ORVY_SIGN_KEY})
    if(ORVY_SIGN_CHAIN)
      list(APPEND sign_args --chain ${ORVY_SIGN_CHAIN})
    endif()
  else()
    set(sign_args --cert ${ORVY_TESTCA_DIR}/company.pem --key ${ORVY_TESTCA_DIR}/company.key
                  --chain ${ORVY_TESTCA_DIR}/intermediate.pem)
    add_dependencies(${target} orvy_testca_files)
  endif()
  add_dependencies(${target} machine)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND machine sign $<TARGET_FILE:${target}> ${sign_args}
    COMMENT "Signing $<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()
