#!/usr/bin/env bash
# Makes, in the folder given, a certificate authority that exists only for one test run and the
# certificates the test servers present on 127.0.0.1:
#   ca.pem                          the test authority (what HALVEK_CA_FILE names)
#   server.pem, server.key          valid, signed by the test authority
#   expired.pem (server.key)        signed by the test authority, its validity already over
#   untrusted.pem, untrusted.key    signed by another authority that nobody trusts
# The authority and the valid certificate are made as scripts/content-server makes its own
# (make-local-authority, copied beside this script).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
bash "$here/make-local-authority" "$out" 2 "Halvek test authority"
cd "$out"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# Valid from now until the day before: expired the moment it is made.
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 2 -days -1 -extfile server.ext \
  -out expired.pem 2>/dev/null

key other-ca.key
openssl req -x509 -new -key other-ca.key -out other-ca.pem -days 2 -subj "/CN=Somebody else" 2>/dev/null
key untrusted.key
openssl req -new -key untrusted.key -out untrusted.csr -subj "/CN=127.0.0.1" 2>/dev/null
openssl x509 -req -in untrusted.csr -CA other-ca.pem -CAkey other-ca.key -set_serial 3 -days 2 \
  -extfile server.ext -out untrusted.pem 2>/dev/null
rm -f ./*.csr server.ext
