"""The Cockpit page in a real browser, inside the sandbox of tools/sandbox.sh.

Lays out the samples as tools/try.sh does (an LT-7100 whose queue is
"office", and an LR-310), puts the tools on the PATH under their installed
names, gives the page's files to Cockpit's bridge as a package of the session
user (XDG_DATA_HOME below the sandbox's /tmp), starts cockpit-ws on a free
loopback port with a local bridge (no login, no PAM, no TLS) and drives
headless Chromium with Selenium. Every wait is bounded.

Used by the browser test (tests/cockpit/page_test.py) and by the
demonstration's screenshot (tests/cockpit/page_screenshot.py).
"""

import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

COCKPIT_WS = "/usr/lib/cockpit/cockpit-ws"
CHROMEDRIVER = "/usr/bin/chromedriver"
CHROMIUM = "/usr/bin/chromium"
WAIT_S = 60  # the longest any one condition is waited for

SRC = os.environ.get("KX_SRC", "")
BIN = os.environ.get("KX_BIN", "")
MODEL = "lt7100"
INF = f"/opt/kelvox/{MODEL}/bin/inf"
ROLL_INF = "/opt/kelvox/lr310/bin/inf"
PPD = "/etc/cups/ppd/office.ppd"
# The five files an add or a delete on the LT-7100 changes.
FIVE_FILES = [PPD, f"{INF}/kx{MODEL}func", f"{INF}/paperinf{MODEL}", f"{INF}/kx{MODEL}rc",
              f"{INF}/ImagingArea"]
# A spec id's last five characters are the clock's.
SPEC_ID_CLOCK = re.compile(r"(KxL.{10}[0-9A-F]{7})[0-9A-F]{5}")


def fail(message):
    raise SystemExit(f"page test: {message}")


def check_sandbox():
    if os.environ.get("KX_IN_SANDBOX") != "1" or not SRC or not BIN:
        fail("run me through tools/sandbox.sh, which makes the private namespace")
    for program in (COCKPIT_WS, CHROMEDRIVER, CHROMIUM, "/usr/bin/cockpit-bridge"):
        if not os.path.exists(program):
            fail(f"{program} is missing (tools/setup.sh installs cockpit-ws, cockpit-bridge, "
                 "chromium, chromium-driver and python3-selenium)")


def tool_path():
    """The PATH on which the tools have their installed names, as in /usr/sbin."""
    folder = "/tmp/kx-sbin"
    os.makedirs(folder, exist_ok=True)
    for program in ("kxlabels", "kxtestlabel"):
        link = f"{folder}/{program}"
        if not os.path.lexists(link):
            os.symlink(f"{BIN}/{program}", link)
    model_bins = sorted(f"/opt/kelvox/{m}/bin" for m in os.listdir("/opt/kelvox") if m != "libexec")
    return ":".join([folder, *model_bins, os.environ.get("PATH", "/usr/bin:/bin")])


def run(argv, check=True):
    """Runs a tool as the shell would, on the tools' PATH."""
    result = subprocess.run(argv, capture_output=True, text=True, timeout=WAIT_S,
                            env={**os.environ, "PATH": tool_path()})
    if check and result.returncode != 0:
        fail(f"{' '.join(argv)}: status {result.returncode}: {result.stderr}{result.stdout}")
    return result


def layout_samples():
    """The samples alone: model files of the LT-7100 and the LR-310, the PPD."""
    for folder, model in ((INF, MODEL), (ROLL_INF, "lr310")):
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        for name in os.listdir(f"{SRC}/samples/{model}"):
            shutil.copy(f"{SRC}/samples/{model}/{name}", folder)
            os.chmod(os.path.join(folder, name), 0o666)
    shutil.copy(f"{SRC}/samples/ppd/office.ppd", PPD)
    for name in os.listdir("/run/kelvox"):
        path = os.path.join("/run/kelvox", name)
        if os.path.isfile(path):
            os.remove(path)


# The formats the pictures show: tape, heat-shrink tube, a long label on a
# narrow tape, a roll label.
SAMPLE_FORMATS = [
    (MODEL, "Shelf", "12", "50"),
    (MODEL, "Box A: 1/2", "24", "100"),
    (MODEL, "Cable HS", "9", "30"),
    (MODEL, "Long run", "6", "1000"),
    ("lr310", "Parcel", "62", "100"),
]


def add_sample_formats():
    for model, name, width, height in SAMPLE_FORMATS:
        run([f"kxformatlpr_{model}", "-P", "office", "-n", name, "-w", width, "-h", height])
    run([f"kxprintset_{MODEL}", "-P", "office", "-media", "Shelf"])


def read_files(paths=FIVE_FILES):
    contents = {}
    for path in paths:
        with open(path, "rb") as file:
            contents[path] = file.read()
    return contents


def write_files(contents):
    for path, data in contents.items():
        with open(path, "wb") as file:
            file.write(data)
        os.chmod(path, 0o666 if path != PPD else 0o644)


def masked(contents):
    return {path: SPEC_ID_CLOCK.sub(r"\1?????", data.decode("latin-1")) for path, data in contents.items()}


def stop_process(process):
    """Ends a server the test started: asked to end, then killed if it
    has not ended within ten seconds."""
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=WAIT_S)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# The throwaway administrator of the shell test: made inside the namespace
# only, by copies of the account files bound over /etc's.
ADMIN_USER = "kxadmin"
ADMIN_PASSWORD = "kx-admin-Pw-4711"
ADMIN_UID = 47110
ADMIN_HOME = f"/tmp/kx-home/{ADMIN_USER}"
ETC_COPIES = "/tmp/kx-etc"


def bind(source, target):
    subprocess.run(["mount", "--bind", source, target], check=True, timeout=WAIT_S)


def make_admin_user():
    """A user in group sudo with a password, in this namespace alone."""
    import crypt  # noqa: E402 (Debian's Python 3.11 still has it)
    os.makedirs(ETC_COPIES, exist_ok=True)
    hashed = crypt.crypt(ADMIN_PASSWORD, crypt.mksalt(crypt.METHOD_SHA512))
    additions = {
        "passwd": f"{ADMIN_USER}:x:{ADMIN_UID}:{ADMIN_UID}::{ADMIN_HOME}:/bin/bash\n",
        "shadow": f"{ADMIN_USER}:{hashed}:19000:0:99999:7:::\n",
        "group": f"{ADMIN_USER}:x:{ADMIN_UID}:\n",
    }
    for name in ("passwd", "shadow", "group", "sudoers"):
        text = open(f"/etc/{name}").read()
        if name == "group":
            text = re.sub(r"^(sudo:[^:]*:[^:]*:)(.*)$",
                          lambda m: m.group(1) + (m.group(2) + "," if m.group(2) else "") + ADMIN_USER,
                          text, flags=re.M)
        if name == "sudoers":
            # Debian's own rule, whatever the machine's file says.
            text = "Defaults env_reset\nDefaults secure_path=\"/usr/local/sbin:/usr/sbin:/usr/bin:/sbin:/bin\"\n" \
                   "root ALL=(ALL:ALL) ALL\n%sudo ALL=(ALL:ALL) ALL\n"
        path = f"{ETC_COPIES}/{name}"
        with open(path, "w") as file:
            file.write(text + additions.get(name, ""))
        os.chmod(path, {"shadow": 0o640, "sudoers": 0o440}.get(name, 0o644))
        bind(path, f"/etc/{name}")
    os.makedirs(ADMIN_HOME, exist_ok=True)
    # Root's PATH under sudo: the tools' installed names, as /usr/sbin has them.
    bind(tool_folder(), "/usr/local/sbin")


def tool_folder():
    """kxlabels and each model's tools under their installed names."""
    folder = "/tmp/kx-sbin"
    os.makedirs(folder, exist_ok=True)
    links = {"kxlabels": f"{BIN}/kxlabels", "kxtestlabel": f"{BIN}/kxtestlabel"}
    for model in os.listdir("/opt/kelvox"):
        for tool in ("kxprintset", "kxformatlpr"):
            path = f"/opt/kelvox/{model}/bin/{tool}_{model}"
            if os.path.exists(path):
                links[f"{tool}_{model}"] = path
    for name, target in links.items():
        if not os.path.lexists(f"{folder}/{name}"):
            os.symlink(target, f"{folder}/{name}")
    os.chmod(folder, 0o755)
    return folder


def install_page_for_admin():
    """The page's files as a package of the user, which the user's bridge serves."""
    target = f"{ADMIN_HOME}/.local/share/cockpit/kx-labels"
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(f"{SRC}/cockpit", target, ignore=shutil.ignore_patterns("*.md", "CMakeLists.txt"))
    for folder, _, files in os.walk(f"/tmp/kx-home"):
        os.chown(folder, ADMIN_UID, ADMIN_UID)
        for name in files:
            os.chown(os.path.join(folder, name), ADMIN_UID, ADMIN_UID)


class Cockpit:
    """cockpit-ws as a machine runs it: a password login through PAM, the
    shell, and the page as the logged-in user's package."""

    def __init__(self):
        make_admin_user()
        install_page_for_admin()
        env = {**os.environ, "LANG": "C.UTF-8"}
        self.log = tempfile.NamedTemporaryFile(prefix="kx-cockpit-ws-", suffix=".log", delete=False)
        for _ in range(5):
            self.port = free_port()
            self.process = subprocess.Popen(
                [COCKPIT_WS, "--no-tls", "--address", "127.0.0.1", "--port", str(self.port)],
                env=env, stdout=self.log, stderr=subprocess.STDOUT)
            if self._listening():
                return
            self.process.kill()
            self.process.wait(timeout=WAIT_S)
        fail("cockpit-ws did not listen; its log: " + open(self.log.name).read())

    def _listening(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.05)
        return False

    @property
    def root_url(self):
        return f"http://127.0.0.1:{self.port}/"

    @property
    def page_url(self):
        return f"http://127.0.0.1:{self.port}/kx-labels"

    def stop(self):
        stop_process(self.process)


def start_browser(width=1100, height=900):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--disable-dev-shm-usage", f"--window-size={width},{height}",
                     "--user-data-dir=" + tempfile.mkdtemp(prefix="kx-chromium-")):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(WAIT_S)
    driver.set_script_timeout(WAIT_S)
    return driver


def page_idle(driver):
    return driver.execute_script(
        "return document.body && document.body.dataset.ready === 'true' && document.body.dataset.pending === '0'")


PAGE_FRAME = "cockpit1:localhost/kx-labels"


def login(driver, cockpit):
    """A password login on Cockpit's own login page; the shell then shows."""
    driver.switch_to.default_content()
    driver.get(cockpit.root_url)
    WebDriverWait(driver, WAIT_S).until(
        lambda d: d.find_elements(By.ID, "login-user-input") or d.find_elements(By.ID, "topnav"),
        "no login page")
    if driver.find_elements(By.ID, "login-user-input"):
        driver.find_element(By.ID, "login-user-input").send_keys(ADMIN_USER)
        driver.find_element(By.ID, "login-password-input").send_keys(ADMIN_PASSWORD)
        driver.find_element(By.ID, "login-button").click()
    WebDriverWait(driver, WAIT_S).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#topnav, .ct-topnav, header"),
                                        "the shell did not show after the login")


def enter_page(driver):
    """Switches into the page's frame in the shell."""
    driver.switch_to.default_content()
    WebDriverWait(driver, WAIT_S).until(
        lambda d: d.find_elements(By.CSS_SELECTOR, f"iframe[name='{PAGE_FRAME}']"), "the shell has no page frame")
    driver.switch_to.frame(driver.find_element(By.CSS_SELECTOR, f"iframe[name='{PAGE_FRAME}']"))


def open_page(driver, cockpit):
    """Opens Label formats in the shell and waits until it has drawn every model."""
    driver.switch_to.default_content()
    if not driver.current_url.startswith(cockpit.root_url) or "login" in driver.current_url:
        login(driver, cockpit)
    driver.get(cockpit.page_url)
    enter_page(driver)
    WebDriverWait(driver, WAIT_S).until(page_idle, "the page did not finish loading")


def shell_button(driver, text, within="document"):
    """The shell's button that reads `text`, or None (looked up in one go:
    the shell redraws its top bar at any time)."""
    return driver.execute_script(
        f"return [...{within}.querySelectorAll('button')].find(b => b.textContent.trim() === arguments[0]) || null;",
        text)


def turn_on_admin_access(driver):
    """The shell's own way: the "Limited access" button and the password."""
    driver.switch_to.default_content()
    WebDriverWait(driver, WAIT_S).until(lambda d: shell_button(d, "Limited access"), "no Limited access button")
    driver.execute_script("arguments[0].click()", shell_button(driver, "Limited access"))
    WebDriverWait(driver, WAIT_S).until(
        lambda d: d.find_elements(By.CSS_SELECTOR, ".pf-c-modal-box input[type=password]"), "no password dialog")
    driver.find_element(By.CSS_SELECTOR, ".pf-c-modal-box input[type=password]").send_keys(ADMIN_PASSWORD)
    driver.execute_script("arguments[0].click()",
                          shell_button(driver, "Authenticate", "document.querySelector('.pf-c-modal-box')"))
    WebDriverWait(driver, WAIT_S).until(lambda d: shell_button(d, "Administrative access"),
                                        "administrative access did not turn on")
    enter_page(driver)


def generation(driver, model=MODEL):
    return int(driver.execute_script(
        "const s = document.querySelector(`section[data-model='${arguments[0]}']`);"
        "return s ? s.dataset.generation : -1;", model))


def wait_redrawn(driver, before, model=MODEL):
    """Waits until the model's section was drawn anew after `before` and the page is idle."""
    WebDriverWait(driver, WAIT_S).until(
        lambda d: generation(d, model) > before and page_idle(d), "the page was not drawn anew")


def full_page_screenshot(driver, path):
    """A screenshot of the shell with the whole page, the window made as tall
    as the page; the page's frame stays the current one if it was."""
    in_frame = driver.execute_script("return window !== window.top")
    # The page's own height: its tallest scrolling box (PatternFly's main
    # section scrolls within the frame).
    if not in_frame:
        enter_page(driver)
    height = driver.execute_script(
        "return Math.max(...Array.from(document.querySelectorAll('html, body, body *'), e => e.scrollHeight))")
    driver.switch_to.default_content()
    target = min(max(height + 160, 600), 8000)
    driver.set_window_size(1280, target)
    WebDriverWait(driver, WAIT_S).until(
        lambda d: d.execute_script("return window.innerHeight") >= target - 200, "the window did not grow")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    driver.save_screenshot(path)
    if in_frame:
        enter_page(driver)


class PrivateCupsd:
    """A CUPS scheduler of this namespace alone, configured as
    tools/private_cupsd.sh configures it: a tmpfs over /etc/cups (which
    hides the sandbox's PPD folder until stop), listening only on
    /run/cups/cups.sock, where libcups looks, with file: devices allowed."""

    FOLDER = "/tmp/cupsd"

    def __init__(self):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "nosuid,nodev,mode=0755", "kxcupsd", "/etc/cups"],
                       check=True, timeout=WAIT_S)
        for folder in ("/etc/cups/ppd", f"{self.FOLDER}/spool/tmp", f"{self.FOLDER}/cache", f"{self.FOLDER}/home"):
            os.makedirs(folder, exist_ok=True)
        subprocess.run(["bash", "-c", f'cupsd_folder={self.FOLDER}; . "$1/tools/private_cupsd.sh"; write_cupsd_conf',
                        "-", SRC], check=True, timeout=WAIT_S)
        self.env = {**os.environ, "CUPS_SERVER": "/run/cups/cups.sock", "HOME": f"{self.FOLDER}/home"}
        self.process = subprocess.Popen(["cupsd", "-f"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + WAIT_S
        while subprocess.run(["lpstat", "-r"], env=self.env, capture_output=True, timeout=WAIT_S).returncode != 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                fail("cupsd did not start: " + open(f"{self.FOLDER}/error_log").read())
            time.sleep(0.1)

    def add_queue(self, name, ppd, device_file):
        subprocess.run(["lpadmin", "-p", name, "-P", ppd, "-v", f"file:{device_file}", "-E"],
                       env=self.env, check=True, capture_output=True, timeout=WAIT_S)

    def stop_scheduler(self):
        if self.process.poll() is None:
            stop_process(self.process)

    def stop(self):
        """Ends cupsd and gives back the sandbox's /etc/cups/ppd."""
        self.stop_scheduler()
        subprocess.run(["umount", "/etc/cups"], check=True, timeout=WAIT_S)


def axe_violations(driver, axe_source):
    """The serious and critical violations that axe-core finds in the
    current frame, each as "rule: target, ...", after injecting it."""
    if not driver.execute_script("return typeof window.axe === 'object'"):
        driver.execute_script(axe_source)
    found = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document, {resultTypes: ['violations']})"
        ".then(r => done(r.violations.filter(v => v.impact === 'serious' || v.impact === 'critical')"
        ".map(v => v.id + ' (' + v.impact + '): ' + v.nodes.map(n => n.target.join(' ')).slice(0, 5).join(', '))))"
        ".catch(e => done(['axe failed: ' + e]));")
    return found
