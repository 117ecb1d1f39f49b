# The key that release offers are checked against, compiled into the program.
#
# MIRAVELA_RELEASE_PUBLIC_KEY names the release signer's Ed25519 public key (PEM, as written by
# `openssl pkey -pubout`). Left empty, the build makes a key pair of its own: the private half
# lies beside the sample service (release-signing-key.pem), which signs its offers with it, so
# the whole update flow runs locally. A build for users names the real public key; the sample
# service's offers then fail the check, as offers from anyone but the release signer must.
set(MIRAVELA_RELEASE_PUBLIC_KEY "" CACHE FILEPATH
    "Ed25519 public key (PEM) that release offers must be signed with; empty: a key made for the sample service")

find_program(MIRAVELA_OPENSSL_PROGRAM openssl REQUIRED)

set(MIRAVELA_SAMPLE_RELEASE_KEY ${MIRAVELA_RUNTIME_DIR}/release-signing-key.pem)
set(MIRAVELA_SAMPLE_RELEASE_PUBLIC_KEY ${CMAKE_BINARY_DIR}/release-keys/sample-release-public.pem)
add_custom_command(
    OUTPUT ${MIRAVELA_SAMPLE_RELEASE_KEY} ${MIRAVELA_SAMPLE_RELEASE_PUBLIC_KEY}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MIRAVELA_RUNTIME_DIR} ${CMAKE_BINARY_DIR}/release-keys
    COMMAND ${MIRAVELA_OPENSSL_PROGRAM} genpkey -algorithm ed25519 -out ${MIRAVELA_SAMPLE_RELEASE_KEY}
    COMMAND ${MIRAVELA_OPENSSL_PROGRAM} pkey -in ${MIRAVELA_SAMPLE_RELEASE_KEY} -pubout
            -out ${MIRAVELA_SAMPLE_RELEASE_PUBLIC_KEY}
    COMMENT "Making the sample service's release signing key")
add_custom_target(miravela_sample_release_key DEPENDS ${MIRAVELA_SAMPLE_RELEASE_KEY})
# The key pair is made once, by this target; everything that reads it builds after it.
add_dependencies(miravela_core miravela_sample_release_key)

if(MIRAVELA_RELEASE_PUBLIC_KEY)
    if(NOT EXISTS ${MIRAVELA_RELEASE_PUBLIC_KEY})
        message(FATAL_ERROR "MIRAVELA_RELEASE_PUBLIC_KEY: no such file: ${MIRAVELA_RELEASE_PUBLIC_KEY}")
    endif()
    set(release_public_key ${MIRAVELA_RELEASE_PUBLIC_KEY})
else()
    set(release_public_key ${MIRAVELA_SAMPLE_RELEASE_PUBLIC_KEY})
endif()

set(MIRAVELA_RELEASE_KEY_SOURCE ${CMAKE_BINARY_DIR}/generated/ReleasePublicKey.cpp)
add_custom_command(
    OUTPUT ${MIRAVELA_RELEASE_KEY_SOURCE}
    COMMAND ${CMAKE_COMMAND} -DKEY_FILE=${release_public_key} -DOUTPUT=${MIRAVELA_RELEASE_KEY_SOURCE}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedReleaseKey.cmake
    DEPENDS ${release_public_key} ${CMAKE_SOURCE_DIR}/cmake/EmbedReleaseKey.cmake
    COMMENT "Compiling in the release public key")
target_sources(miravela_core PRIVATE ${MIRAVELA_RELEASE_KEY_SOURCE})
