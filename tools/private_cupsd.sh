# A private CUPS scheduler for the scripts that run inside tools/sandbox.sh
# (the demonstration and the site benchmark). Source it, then
#   start_private_cupsd      mounts a tmpfs over /etc/cups (this namespace's
#                            alone), writes the configuration and starts
#                            cupsd; it keeps what it writes below
#                            $cupsd_folder and listens only on the
#                            sandbox's /run/cups/cups.sock
#   stop_private_cupsd       ends it (start_private_cupsd sets this as the
#                            EXIT trap)
# The configuration is the one tests/cupsd_test.cc gives: root may change a
# queue, and nothing is shared or browsed.

cupsd_folder=${cupsd_folder:-/tmp/cupsd}
cupsd_pid=

write_cupsd_conf() {
  cat >/etc/cups/cups-files.conf <<EOF
SystemGroup root
FileDevice Yes
CacheDir $cupsd_folder/cache
RequestRoot $cupsd_folder/spool
TempDir $cupsd_folder/spool/tmp
AccessLog $cupsd_folder/access_log
ErrorLog $cupsd_folder/error_log
PageLog $cupsd_folder/page_log
Printcap $cupsd_folder/printcap
EOF
  cat >/etc/cups/cupsd.conf <<'EOF'
LogLevel info
Listen /run/cups/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType Basic
<Location />
  Order allow,deny
</Location>
<Location /admin>
  Order allow,deny
</Location>
<Policy default>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
}

stop_private_cupsd() {
  if [ -n "$cupsd_pid" ]; then
    kill "$cupsd_pid" 2>/dev/null || true
    wait "$cupsd_pid" 2>/dev/null || true
    cupsd_pid=
  fi
}

start_private_cupsd() {
  mount -t tmpfs -o nosuid,nodev,mode=0755 kxcupsd /etc/cups
  mkdir -p /etc/cups/ppd "$cupsd_folder/spool/tmp" "$cupsd_folder/cache" "$cupsd_folder/home"
  write_cupsd_conf
  export CUPS_SERVER=/run/cups/cups.sock HOME=$cupsd_folder/home
  cupsd -f >/dev/null 2>&1 &
  cupsd_pid=$!
  trap stop_private_cupsd EXIT
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    lpstat -r >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "cupsd did not start:" >&2
  cat "$cupsd_folder/error_log" >&2
  exit 1
}
