#!/bin/sh
# Makes, in the given folder, a test certificate authority (ca.pem), a second
# authority that signed nothing (other-ca.pem) and three server certificates
# signed by the first, all on one key (server.key):
#   good.pem       for 127.0.0.1, valid now;
#   wronghost.pem  for the name other.example only, valid now;
#   expired.pem    for 127.0.0.1, valid for one day in 2020.
set -eu
dir=$1
cd "$dir"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
key ca.key
key other-ca.key
key server.key
openssl req -x509 -new -key ca.key -out ca.pem -days 2 -subj "/CN=Harbix Test TLS CA" 2>/dev/null
openssl req -x509 -new -key other-ca.key -out other-ca.pem -days 2 -subj "/CN=Harbix Other TLS CA" 2>/dev/null

# Each certificate through the authority's own tool, which takes explicit dates.
cat > ca.cnf <<'CNF'
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
copy_extensions = copy
unique_subject = no
[any]
commonName = supplied
CNF
: > index.txt
echo 1000 > serial
sign() {  # name, subject name, alternative names, start, end
  openssl req -new -key server.key -out "$1.csr" -subj "/CN=$2" \
    -addext "subjectAltName=$3" -addext "basicConstraints=CA:FALSE" 2>/dev/null
  openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in "$1.csr" -out "$1.pem" \
    -startdate "$4" -enddate "$5" 2>/dev/null
}
now=$(date -u -d '-1 hour' +%Y%m%d%H%M%SZ)
later=$(date -u -d '+2 days' +%Y%m%d%H%M%SZ)
sign good 127.0.0.1 "IP:127.0.0.1" "$now" "$later"
sign wronghost other.example "DNS:other.example" "$now" "$later"
sign expired 127.0.0.1 "IP:127.0.0.1" 20200101000000Z 20200102000000Z
chmod 600 ca.key other-ca.key server.key
