#!/usr/bin/env bash
# Whole-process `send` over HTTPS trusting the system's roots, for two builds of lumivane-cli,
# with hyperfine. The service is the dev service behind nginx, whose certificate comes from a
# throw-away root. The builds run in a private mount namespace where a copy of /etc/ssl/certs
# that also holds that root (in the bundle and as a hash link) is mounted over /etc/ssl/certs;
# the machine's own trust store is never touched. Needs root (for the namespace), nginx,
# openssl, hyperfine and python3.
#
#   bench/https_send.sh BEFORE_CLI AFTER_CLI DEV_SERVICE [hyperfine options...]
#
# Prints hyperfine's table and "after/before: R", the ratio of the mean times.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 BEFORE_CLI AFTER_CLI DEV_SERVICE [hyperfine options...]" >&2
  exit 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
service=$(realpath "$3")
shift 3

bench_name=https-send
source "$(dirname "$0")/common.sh"

freePort() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The throw-away root and the server's certificate for 127.0.0.1, valid for a day.
cd "$work"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 \
  -subj "/O=lumivane bench/CN=throw-away root" -keyout root.key -out root.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' \
  >server.ext
openssl x509 -req -in server.csr -CA root.pem -CAkey root.key -CAcreateserial -days 1 \
  -extfile server.ext -out server.pem 2>/dev/null

# The copy of the system's roots with the throw-away one added as update-ca-certificates would.
cp -a /etc/ssl/certs certs
cp root.pem certs/lumivane-bench-root.pem
ln -s lumivane-bench-root.pem "certs/$(openssl x509 -hash -noout -in root.pem).0"
cat root.pem >>certs/ca-certificates.crt

# The dev service on plain HTTP, nginx with TLS (HTTP/2 offered) in front of it.
"$service" >service.out &
pids+=($!)
for _ in $(seq 100); do
  [ -s service.out ] && break
  sleep 0.05
done
upstream=$(head -n 1 service.out)
port=$(freePort)
mkdir -p nginx/logs
cat >nginx/nginx.conf <<EOF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  server {
    listen 127.0.0.1:$port ssl http2;
    ssl_certificate $work/server.pem;
    ssl_certificate_key $work/server.key;
    location / {
      proxy_pass $upstream;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g "daemon off;" &
pids+=($!)
origin="https://127.0.0.1:$port"
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.1)" 2>/dev/null && break
  sleep 0.05
done

# Inside the namespace: the copy over /etc/ssl/certs, then both builds, trusting only what
# the system's roots (now with the throw-away one) say.
run="cd '$work' && echo secret |"
unshare --mount --propagation private bash -c "
  set -euo pipefail
  mount --bind '$work/certs' /etc/ssl/certs
  unset SSL_CERT_FILE SSL_CERT_DIR https_proxy HTTPS_PROXY all_proxy ALL_PROXY
  for cli in '$before' '$after'; do
    $run \"\$cli\" send --server '$origin' >/dev/null 2>&1 || { echo \"\$cli: send fails\" >&2; exit 1; }
  done
  hyperfine --warmup 5 --export-json '$work/times.json' $* \
    -n before \"$run '$before' send --server '$origin'\" \
    -n after \"$run '$after' send --server '$origin'\"
"
printRatio "$work/times.json"
