# Print servers on this machine, as Ansible reaches a fleet: each server a
# private mount namespace of its own, below the namespace of tools/sandbox.sh,
# with its own /opt/kelvox (the built programs installed anew), /etc/cups/ppd,
# /var/tmp and /run (so /run/kelvox, /run/sshd, sudo's /run/sudo), and its own
# sshd listening on 127.0.0.1 alone, on a port of its own. The one unprivileged
# user "deploy" logs in with a throwaway key and becomes root with sudo; it is
# made only in the sandbox's namespace, by copies of /etc/passwd, shadow, group
# and sudoers bound over them, never on the machine itself.
#
# Sourced, inside tools/sandbox.sh, by the collection's fleet test and its
# benchmark:
#   fleet_start N          starts servers 1..N; sets fleet_ports, fleet_pids and
#                          writes the inventory $fleet/hosts.ini
#   fleet_on I COMMAND...  runs COMMAND in the mount namespace of server I
#   fleet_ansible_env      exports what ansible-playbook needs to reach them
#   fleet_lay_out_samples I  the sample LT-7100 (queue office) and LR-310
#                          (queue roll) on server I, replacing what was there
# Everything lives below $fleet (/tmp/kxfleet, the sandbox's tmpfs).

fleet=/tmp/kxfleet
fleet_user=deploy
fleet_ports=()
fleet_pids=()

fleet_die() {
  echo "fleet: $*" >&2
  exit 1
}

# The user deploy, with sudo to root without a password; a uid and gid that
# the machine's files do not use.
fleet_make_user() {
  local id=4100 etc=$fleet/etc file
  while getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; do
    id=$((id + 1))
  done
  mkdir -p "$etc" "$fleet/home/$fleet_user/.ssh"
  cp /etc/passwd /etc/group /etc/shadow "$etc/"
  echo "$fleet_user:x:$id:$id:deploy:$fleet/home/$fleet_user:/bin/sh" >>"$etc/passwd"
  echo "$fleet_user:x:$id:" >>"$etc/group"
  # "*": no password, but not locked, so that sshd lets the key in.
  echo "$fleet_user:*:19000:0:99999:7:::" >>"$etc/shadow"
  {
    echo 'Defaults env_reset'
    echo "Defaults secure_path=\"$KX_BIN:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\""
    echo 'root ALL=(ALL:ALL) ALL'
    echo "$fleet_user ALL=(ALL:ALL) NOPASSWD: ALL"
  } >"$etc/sudoers"
  chmod 0644 "$etc/passwd" "$etc/group"
  chmod 0640 "$etc/shadow"
  chmod 0440 "$etc/sudoers"
  for file in passwd group shadow sudoers; do
    mount --bind "$etc/$file" "/etc/$file" || fleet_die "cannot bind $etc/$file over /etc/$file"
  done
  # kxlabels as the package puts it on root's path: sudo's secure_path
  # above names the built programs' folder.
  ssh-keygen -q -t ed25519 -N '' -C fleet -f "$fleet/client_key" || fleet_die "ssh-keygen"
  cp "$fleet/client_key.pub" "$fleet/home/$fleet_user/.ssh/authorized_keys"
  chown -R "$id:$id" "$fleet/home/$fleet_user"
  chmod 0755 "$fleet/home/$fleet_user"
  chmod 0700 "$fleet/home/$fleet_user/.ssh"
  chmod 0600 "$fleet/home/$fleet_user/.ssh/authorized_keys"
}

# One sshd configuration for all servers; each gets its port on the
# command line.
fleet_make_sshd_config() {
  ssh-keygen -q -t ed25519 -N '' -C fleet-host -f "$fleet/host_key" || fleet_die "ssh-keygen"
  cat >"$fleet/sshd_config" <<EOF
HostKey $fleet/host_key
AuthorizedKeysFile .ssh/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin no
AllowUsers $fleet_user
PidFile none
LogLevel ERROR
Subsystem sftp /usr/lib/openssh/sftp-server
EOF
}

# A port on 127.0.0.1 that nothing listens on now.
fleet_free_port() {
  /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# Starts server $1 on port $2 in a namespace of its own: the sshd process
# holds it, so fleet_on enters it by that process.
fleet_start_server() {
  local index=$1 port=$2
  mkdir -p "$fleet/programs"
  [ -e "$fleet/programs/.copied" ] || {
    cp -a /opt/kelvox/. "$fleet/programs/" && touch "$fleet/programs/.copied"
  } || fleet_die "cannot copy the installed programs"
  unshare --mount --propagation private bash -c '
    set -e
    for folder in /opt/kelvox /etc/cups/ppd /var/tmp /run; do
      mount -t tmpfs -o nosuid,nodev,mode=0755 kxfleet "$folder"
    done
    chmod 1777 /var/tmp
    mkdir -p /run/kelvox /run/sshd /run/cups
    cp -a "$1/programs/." /opt/kelvox/
    rm -f /opt/kelvox/.copied
    exec /usr/sbin/sshd -D -e -f "$1/sshd_config" -o "ListenAddress=127.0.0.1:$2" \
      2>>"$1/sshd-$3.log"' fleet "$fleet" "$port" "$index" &
  fleet_pids[index]=$!
  fleet_ports[index]=$port
}

# Waits up to 10 s for the sshd of server $1 to take connections.
fleet_wait_server() {
  local index=$1 tries
  for ((tries = 0; tries < 100; tries++)); do
    kill -0 "${fleet_pids[index]}" 2>/dev/null ||
      fleet_die "the sshd of server $index ended: $(cat "$fleet/sshd-$index.log")"
    if (exec 3<>"/dev/tcp/127.0.0.1/${fleet_ports[index]}") 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  fleet_die "the sshd of server $index takes no connection on port ${fleet_ports[index]}"
}

fleet_on() {
  local index=$1
  shift
  nsenter --mount --target "${fleet_pids[index]}" -- "$@"
}

fleet_stop() {
  local pid
  for pid in "${fleet_pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
}

fleet_start() {
  local count=$1 index port
  [ "${KX_IN_SANDBOX:-}" = 1 ] || fleet_die "runs only inside tools/sandbox.sh"
  mkdir -p "$fleet"
  fleet_make_user
  fleet_make_sshd_config
  trap fleet_stop EXIT
  : >"$fleet/known_hosts"
  {
    echo '[print_servers]'
    for ((index = 1; index <= count; index++)); do
      port=$(fleet_free_port)
      fleet_start_server "$index" "$port"
      echo "server$index ansible_host=127.0.0.1 ansible_port=$port"
      echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$fleet/host_key.pub")" >>"$fleet/known_hosts"
    done
    echo
    echo '[print_servers:vars]'
    echo "ansible_user=$fleet_user"
    echo "ansible_ssh_private_key_file=$fleet/client_key"
    echo 'ansible_become=true'
    echo 'ansible_python_interpreter=/usr/bin/python3'
  } >"$fleet/hosts.ini"
  for ((index = 1; index <= count; index++)); do
    fleet_wait_server "$index"
  done
}

# Ansible on the control node: its files below $fleet, the known hosts of
# the servers checked strictly, no collection of the machine's.
fleet_ansible_env() {
  mkdir -p "$fleet/control/tmp" "$fleet/cp"
  export HOME=$fleet/control ANSIBLE_LOCAL_TEMP=$fleet/control/tmp
  export ANSIBLE_CONFIG=$fleet/ansible.cfg ANSIBLE_COLLECTIONS_PATH=$fleet/collections
  export ANSIBLE_COLLECTIONS_SCAN_SYS_PATH=False ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
  export ANSIBLE_INVENTORY_UNPARSED_WARNING=0 ANSIBLE_SSH_CONTROL_PATH_DIR=$fleet/cp
  export ANSIBLE_PIPELINING=True ANSIBLE_FORKS=10
  export ANSIBLE_SSH_ARGS="-o ControlMaster=auto -o ControlPersist=60s -o UserKnownHostsFile=$fleet/known_hosts -o StrictHostKeyChecking=yes"
  : >"$ANSIBLE_CONFIG"
}

# Builds the collection from a copy of its folder and installs the tarball
# without a network.
fleet_install_collection() {
  rm -rf "$fleet/source"
  cp -r "$KX_SRC/ansible" "$fleet/source"
  ansible-galaxy collection build --force --output-path "$fleet" "$fleet/source" \
    >"$fleet/build.log" 2>&1 || { cat "$fleet/build.log" >&2; fleet_die "collection build"; }
  ansible-galaxy collection install --force --offline -p "$ANSIBLE_COLLECTIONS_PATH" \
    "$fleet"/kelvox-labels-*.tar.gz >"$fleet/install.log" 2>&1 ||
    { cat "$fleet/install.log" >&2; fleet_die "collection install"; }
}

# The sample LT-7100 and its queue office, and the sample LR-310 and its
# queue roll, on server $1, in place of what its model folders held.
fleet_lay_out_samples() {
  # shellcheck disable=SC2016  # expanded by the server's shell
  fleet_on "$1" sh -c '
    set -e
    rm -f /opt/kelvox/lt7100/bin/inf/* /opt/kelvox/lr310/bin/inf/* /etc/cups/ppd/*
    cp "$1/samples/lt7100/"* /opt/kelvox/lt7100/bin/inf/
    cp "$1/samples/lr310/"* /opt/kelvox/lr310/bin/inf/
    cp "$1/samples/ppd/office.ppd" /etc/cups/ppd/office.ppd
    cp "$1/samples/ppd/office.ppd" /etc/cups/ppd/roll.ppd
    chmod 0666 /opt/kelvox/lt7100/bin/inf/* /opt/kelvox/lr310/bin/inf/* /etc/cups/ppd/*' \
    lay_out "$KX_SRC"
}
