#!/usr/bin/env bash
# A private CUPS server with two PDF queues (Debian's cups-pdf backend) for the printing tests through a
# real print service: "tarvex-pdf" prints on the whole paper; "tarvex-pdf-border" has an unprintable
# border on A4 (its driver's imageable area: 12 pt left and right, 18 pt top and bottom), as a real
# printer has. It listens only on a socket in the given folder and keeps all its
# files there; cups-pdf writes the jobs as PDF files into the job owner's ~/PDF.
#   cups_pdf_queue.sh start FOLDER   starts it (a running one is stopped first) and adds the queue
#   cups_pdf_queue.sh stop FOLDER    stops it
# Clients reach it with CUPS_SERVER=FOLDER/cups.sock. cupsd must run as root for the backend to run.
set -euo pipefail
action=${1:?start or stop}
dir=${2:?folder}

stop() {
  if [ -f "$dir/cupsd.pid" ]; then
    kill "$(cat "$dir/cupsd.pid")" 2>/dev/null || true
    rm -f "$dir/cupsd.pid"
  fi
}

fail() {
  echo "cups_pdf_queue: cupsd with a PDF queue could not start: $*" >&2
  [ -f "$dir/log/error_log" ] && tail -n 20 "$dir/log/error_log" >&2
  stop
  exit 1
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

stop
command -v cupsd >/dev/null || PATH=$PATH:/usr/sbin
command -v cupsd >/dev/null || fail "cupsd is not installed (Debian package cups, see scripts/setup)"
[ -x /usr/lib/cups/backend/cups-pdf ] || fail "the cups-pdf backend is missing (printer-driver-cups-pdf)"
[ "$(id -u)" -eq 0 ] || fail "cupsd runs its backends only when started as root"

mkdir -p "$dir"/{etc/ppd,spool,tmp,cache,state,log}
chmod 1777 "$dir/tmp" # filters run as lp
cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
Printcap $dir/printcap
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
SystemGroup root
CONF
cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel info
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/stdout" 2>&1 &
echo $! >"$dir/cupsd.pid"
export CUPS_SERVER=$dir/cups.sock
# A loaded machine can take a while to bring cupsd up, and its first answers can fail while it still
# starts its helpers: each step is tried again until it answers or a minute has passed.
retry() {
  local end=$((SECONDS + 60))
  until "$@"; do
    kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || fail "cupsd ended: $(cat "$dir/log/stdout")"
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}
pdf_driver() {
  ppd=$(lpinfo -m 2>/dev/null | awk '/cups-pdf\/CUPS-PDF_opt.ppd/ {print $1; exit}')
  [ -n "$ppd" ]
}
retry lpstat -r >/dev/null 2>&1 || fail "cupsd does not answer on $CUPS_SERVER"
ppd=
retry pdf_driver || fail "no CUPS-PDF driver is listed"
retry lpadmin -p tarvex-pdf -E -v cups-pdf:/ -m "$ppd" 2>/dev/null || fail "the queue could not be added"
retry lpstat -p tarvex-pdf >/dev/null 2>&1 || fail "the queue is not there"
# The same driver with a border on A4: its imageable area in points from the lower left corner.
border_ppd=$dir/etc/border.ppd
sed 's|^\*ImageableArea A4/A4: .*|*ImageableArea A4/A4: "12 18 583 824"|' "/usr/share/$(echo "$ppd" | sed 's|^lsb/usr/|ppd/|')" \
  >"$border_ppd" || fail "the driver file $ppd could not be read"
grep -q '^\*ImageableArea A4/A4: "12 18 583 824"' "$border_ppd" || fail "no A4 imageable area in $ppd"
retry lpadmin -p tarvex-pdf-border -E -v cups-pdf:/ -P "$border_ppd" 2>/dev/null ||
  fail "the queue with a border could not be added"
retry lpstat -p tarvex-pdf-border >/dev/null 2>&1 || fail "the queue with a border is not there"
echo "cups_pdf_queue: tarvex-pdf and tarvex-pdf-border on $CUPS_SERVER"
