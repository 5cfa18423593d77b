# Makes the double's test certificate authority and its server certificate (localhost,
# 127.0.0.1) with the openssl tool. Run at build time: cmake -DOPENSSL=... -DOUT=... -P.
# The keys are throwaway test keys that stay in the build folder.
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/server.ext
    "basicConstraints=CA:FALSE\n"
    "keyUsage=critical,digitalSignature,keyEncipherment\n"
    "extendedKeyUsage=serverAuth\n"
    "subjectAltName=DNS:localhost,IP:127.0.0.1\n")
execute_process(
    COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -days 3650
        -subj "/CN=Gavro service double test CA"
        -addext "basicConstraints=critical,CA:TRUE"
        -addext "keyUsage=critical,keyCertSign,cRLSign"
        -keyout ${OUT}/ca.key -out ${OUT}/ca.pem
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
execute_process(
    COMMAND ${OPENSSL} req -newkey rsa:2048 -nodes -subj "/CN=localhost"
        -keyout ${OUT}/server.key -out ${OUT}/server.csr
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
execute_process(
    COMMAND ${OPENSSL} x509 -req -days 3650 -set_serial 1
        -in ${OUT}/server.csr -CA ${OUT}/ca.pem -CAkey ${OUT}/ca.key
        -extfile ${OUT}/server.ext -out ${OUT}/server.pem
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
