// The shell's light or dark style, as Cockpit's own pages follow it: the
// shell keeps the choice of its Session menu in localStorage "shell:style"
// ("light", "dark" or "auto") and other frames learn of a change by the
// "storage" event; "auto" follows the system's prefers-color-scheme.
// PatternFly's dark theme is the class pf-theme-dark on the root element.

const STYLE_KEY = "shell:style";

function wantsDark(dark) {
  const style = window.localStorage.getItem(STYLE_KEY) || "auto";
  if (style === "dark" || style === "light") {
    return style === "dark";
  }
  return dark.matches;
}

export function followShellStyle() {
  const dark = window.matchMedia("(prefers-color-scheme: dark)");
  const apply = () => document.documentElement.classList.toggle("pf-theme-dark", wantsDark(dark));
  window.addEventListener("storage", (event) => {
    if (event.key === null || event.key === STYLE_KEY) {
      apply();
    }
  });
  dark.addEventListener("change", apply);
  apply();
}
