"""How long the Cockpit page takes on many formats, inside the shell after a
password login with administrative access, as tools/bench_cockpit.sh runs it
in tools/sandbox.sh. It prints figures; none passes or fails.

The formats are made by copying the lines of one format that kxformatlpr
adds, in the func, paperinf, ImagingArea and PPD files, under distinct spec
ids and names, so that a large set is laid out in seconds.
"""

import os
import re
import sys
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_harness as h  # noqa: E402

# The template's name and the names of the copies: the same length, so that
# the spec id's name length holds for each.
TEMPLATE = "B000000"


def name_of(i):
    return f"B{i:06d}"


def lay_out_formats(count):
    """`count` formats in the LT-7100's files and the PPD of office."""
    h.layout_samples()
    h.run([f"kxformatlpr_{h.MODEL}", "-P", "office", "-n", TEMPLATE, "-w", "12", "-h", "50"])
    spec_id = next(line.split("/")[0] for line in open(h.FIVE_FILES[1]) if TEMPLATE in line)
    head = spec_id[:-5]
    for path in (h.FIVE_FILES[0], h.FIVE_FILES[1], h.FIVE_FILES[2], h.FIVE_FILES[4]):
        data = open(path, "rb").read().decode("latin-1")
        template = [line for line in data.split("\n") if spec_id in line]
        rest = [line for line in data.split("\n") if spec_id not in line]
        at = rest.index("[CustomTape]") + 1 if path == h.FIVE_FILES[1] else len(rest)
        while at > 0 and rest[at - 1] == "" and path != h.FIVE_FILES[1]:
            at -= 1
        copies = []
        for i in range(count):
            new_id = f"{head}{i:05X}"
            copies.extend(line.replace(spec_id, new_id).replace(TEMPLATE, name_of(i)) for line in template)
        text = "\n".join(rest[:at] + copies + rest[at:])
        open(path, "wb").write(text.encode("latin-1"))
    shown = len(__import__("json").loads(h.run(["kxlabels", "--json", h.MODEL, "office"]).stdout)["formats"])
    if shown != count:
        h.fail(f"laid out {count} formats, kxlabels reports {shown}")


def shown_in(driver, cockpit, count):
    """Seconds from the page's request to the drawn page of `count` formats."""
    started = time.monotonic()
    h.open_page(driver, cockpit)
    elapsed = time.monotonic() - started
    source = driver.find_element(By.CSS_SELECTOR, f"section[data-model='{h.MODEL}'] .kx-source").text
    if not source.startswith(f"{count} custom label formats"):
        h.fail(f"the page says {source!r} for {count} formats")
    return elapsed


def add_redrawn_in(driver):
    """Seconds from an add's click to the redrawn page."""
    for key, value in (("name", "Drawer 3"), ("width", "12"), ("height", "40")):
        field = driver.find_element(By.ID, f"add-{h.MODEL}-{key}")
        field.clear()
        field.send_keys(value)
    WebDriverWait(driver, h.WAIT_S).until(
        lambda d: "Would make" in d.find_element(By.ID, f"add-preview-{h.MODEL}").text and h.page_idle(d))
    before = h.generation(driver)
    button = driver.find_element(By.CSS_SELECTOR, f"section[data-model='{h.MODEL}'] .kx-add-form button[type=submit]")
    started = time.monotonic()
    button.click()
    h.wait_redrawn(driver, before)
    return time.monotonic() - started


def main():
    h.check_sandbox()
    counts = [int(n) for n in sys.argv[1:]] or [1000, 10000, 100000]
    goals = {10000: 3.0, 100000: 20.0}
    cockpit = h.Cockpit()
    driver = h.start_browser()
    try:
        h.layout_samples()
        h.login(driver, cockpit)
        driver.get(cockpit.page_url)
        h.enter_page(driver)
        WebDriverWait(driver, h.WAIT_S).until(h.page_idle)
        if driver.execute_script("return document.body.dataset.access") != "admin":
            h.turn_on_admin_access(driver)
        for count in counts:
            lay_out_formats(count)
            elapsed = shown_in(driver, cockpit, count)
            goal = goals.get(count)
            print(f"cockpit page: {count} formats shown in {elapsed:.2f} s"
                  + (f" (goal {goal:.0f} s)" if goal else ""), flush=True)
            if count == 1000:
                print(f"cockpit page: an add redrawn in {add_redrawn_in(driver):.2f} s with 1000 formats "
                      "(goal 1 s)", flush=True)
    finally:
        driver.quit()
        cockpit.stop()


if __name__ == "__main__":
    main()
