# A PostgreSQL server of a benchmark's own, sourced by the benchmarks that ship records: a fresh
# cluster in a folder of the caller's, run as the postgres user when started as root (the
# server refuses to run as root), listening on a Unix socket in that folder only, with a
# database "records". pg_start sets pg_url and pg_bin; the caller's clean-up calls pg_stop.
# Start it before any output of the caller goes into a pipe: the server keeps what it inherits
# open, and a reader of that pipe would wait for it.

pg_as_server() { if [ "$(id -u)" -eq 0 ]; then su postgres -s /bin/sh -c "$*"; else sh -c "$*"; fi; }

pg_start() { # FOLDER [SERVER_OPTIONS]
  pg_dir=$1
  local options=${2:-}
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  pg_user=$([ "$(id -u)" -eq 0 ] && echo postgres || id -un)
  [ "$(id -u)" -eq 0 ] && chown postgres "$pg_dir"
  # The server's tools start in its folder: a caller's working folder it may not read (root's
  # home) would stop them.
  pg_as_server "cd $pg_dir && $pg_bin/initdb -D $pg_dir/data -A trust -U $pg_user --no-sync" > /dev/null
  pg_as_server "cd $pg_dir && $pg_bin/pg_ctl -D $pg_dir/data -l $pg_dir/log -w -o \"-k $pg_dir -c listen_addresses='' $options\" start" > /dev/null
  pg_as_server "cd $pg_dir && $pg_bin/createdb -h $pg_dir -U $pg_user records"
  pg_url="postgresql:///records?host=$pg_dir&user=$pg_user"
}

# Restarts the server started by pg_start also listening on 127.0.0.1, a free port, with TLS
# only there: its certificate self-made for that address, which the client verifies against
# the same file. pg_url then goes over TLS, verify-full.
pg_tls() {
  pg_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  pg_as_server "cd $pg_dir && openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout $pg_dir/server.key -out $pg_dir/server.crt" 2> /dev/null
  pg_as_server "printf 'local all all trust\\nhostssl all all 127.0.0.1/32 trust\\n' > $pg_dir/data/pg_hba.conf"
  pg_as_server "cd $pg_dir && $pg_bin/pg_ctl -D $pg_dir/data -w -m fast stop" > /dev/null
  pg_as_server "cd $pg_dir && $pg_bin/pg_ctl -D $pg_dir/data -l $pg_dir/log -w -o \"-k $pg_dir -c listen_addresses=127.0.0.1 -c port=$pg_port -c ssl=on -c ssl_cert_file=$pg_dir/server.crt -c ssl_key_file=$pg_dir/server.key\" start" > /dev/null
  pg_url="postgresql://$pg_user@127.0.0.1:$pg_port/records?sslmode=verify-full&sslrootcert=$pg_dir/server.crt"
}

pg_sql() { # SQL
  pg_as_server "cd $pg_dir && $pg_bin/psql -q -h $pg_dir -p ${pg_port:-5432} -U $pg_user -d records -c \"$1\""
}

pg_stop() {
  [ -n "${pg_dir:-}" ] || return 0
  pg_as_server "cd $pg_dir && $pg_bin/pg_ctl -D $pg_dir/data -w -m fast stop" > /dev/null 2>&1 || true
  pg_dir=
}

# The server's CPU time in clock ticks: the postmaster with its ended children (the
# forwarder's connection among them) and the ones still running (writer, checkpointer, ..).
pg_ticks_of() { sed 's/^.*) //' "/proc/$1/stat" | awk -v all="$2" '{ print $12 + $13 + all * ($14 + $15) }'; }
pg_server_ticks() {
  local pid sum child
  pid=$(head -1 "$pg_dir/data/postmaster.pid")
  sum=$(pg_ticks_of "$pid" 1)
  for child in $(pgrep -P "$pid"); do sum=$((sum + $(pg_ticks_of "$child" 0 2>/dev/null || echo 0))); done
  echo "$sum"
}
