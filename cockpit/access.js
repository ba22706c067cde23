// Whether this session has administrative access, as the shell's top bar
// shows and changes it: Cockpit's internal D-Bus object cockpit.Superuser at
// /superuser, whose property Current is "none" with limited access, "init"
// while it is not yet known, and the way root was gained otherwise.

/* global cockpit */

// Calls `onChange(true | false)` now that it is known and again each time
// it changes; never while it is "init".
export function followAdminAccess(onChange) {
  const proxy = cockpit.dbus(null, { bus: "internal" }).proxy("cockpit.Superuser", "/superuser");
  let known = null;
  const update = () => {
    if (!proxy.valid || proxy.Current === undefined || proxy.Current === "init") {
      return;
    }
    const admin = proxy.Current !== "none";
    if (admin !== known) {
      known = admin;
      onChange(admin);
    }
  };
  proxy.addEventListener("changed", update);
  proxy.wait(update);
}
