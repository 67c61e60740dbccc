#!/bin/sh
# Makes, in the given folder, the certificates of the stand-in Windows agent:
#   ca.pem          the test authority (the console's configured root);
#   other-ca.pem    a second authority;
#   good.pem        the agent's certificate for 127.0.0.1, valid now;
#   wronghost.pem   signed by the test authority for other.example only;
#   expired.pem     for 127.0.0.1, valid for one day in 2020;
#   otherca.pem     for 127.0.0.1, signed by the second authority;
#   client.pem      the console's client certificate with its key, the key
#                   protected by the pass phrase in client.pass;
# all server certificates on one key (server.key).
set -eu
dir=$1
cd "$dir"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
key ca.key
key other-ca.key
key server.key
key client.key
openssl req -x509 -new -key ca.key -out ca.pem -days 2 -subj "/CN=Harbix Test Agent CA" 2>/dev/null
openssl req -x509 -new -key other-ca.key -out other-ca.pem -days 2 -subj "/CN=Harbix Other Agent CA" 2>/dev/null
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
sign() {  # name, key, subject name, extensions, start, end, authority
  openssl req -new -key "$2" -out "$1.csr" -subj "/CN=$3" $4 2>/dev/null
  openssl ca -batch -notext -config ca.cnf -cert "$7.pem" -keyfile "$7.key" -in "$1.csr" -out "$1.pem" \
    -startdate "$5" -enddate "$6" 2>/dev/null
}
now=$(date -u -d '-1 hour' +%Y%m%d%H%M%SZ)
later=$(date -u -d '+2 days' +%Y%m%d%H%M%SZ)
san() { echo "-addext subjectAltName=$1 -addext basicConstraints=CA:FALSE"; }
sign good server.key 127.0.0.1 "$(san IP:127.0.0.1)" "$now" "$later" ca
sign wronghost server.key other.example "$(san DNS:other.example)" "$now" "$later" ca
sign expired server.key 127.0.0.1 "$(san IP:127.0.0.1)" 20200101000000Z 20200102000000Z ca
sign otherca server.key 127.0.0.1 "$(san IP:127.0.0.1)" "$now" "$later" other-ca
sign clientcert client.key "Harbix Console" "-addext basicConstraints=CA:FALSE" "$now" "$later" ca
printf 'agent-key-pass' > client.pass
openssl pkey -in client.key -aes256 -passout file:client.pass -out client.enc.key 2>/dev/null
cat clientcert.pem client.enc.key > client.pem
chmod 600 ca.key other-ca.key server.key client.key client.enc.key client.pem
