# Code signatures: CMS, X.509 chains and digests from libcrypto.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(orvy_platform PUBLIC OpenSSL::Crypto)
